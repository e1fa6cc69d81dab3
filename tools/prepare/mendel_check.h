#pragma once
// Mendelian consistency of one nuclear family at one marker, judged as
// hapshare's reconstruction judges it: some genotypes of the two parents that
// agree with their typed alleles must give every child one allele of each
// parent. hapshare stops at a family and marker that fail; hapshare-prepare
// finds them first and sets the offending genotypes untyped, the way PLINK's
// --set-me-missing does:
// - a child that does not fit its two parents (a trio error) is set
//   untyped, with the parent it shares no allele with, or both parents when
//   it shares an allele with each (AA x AA -> AB) or with neither;
// - when the family still does not fit (its children together need more
//   alleles than partly untyped parents can carry, and no one child is at
//   fault), every genotype of the family at the marker is set untyped.
// The verdict depends on the genotypes alone, not on the order of the
// children or on how the alleles are numbered.
#include <vector>

namespace hapshare::prepare {

// Two allele numbers, -1 untyped.
struct allele_pair {
    int a = -1, b = -1;
};

// members: father, mother, then the children.
bool family_fits(const std::vector<allele_pair>& members);

// Which members to set untyped (1) so that the family fits; all 0 when it
// fits already.
std::vector<char> offending_members(const std::vector<allele_pair>& members);

}  // namespace hapshare::prepare
