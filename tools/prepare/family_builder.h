#pragma once
// From a pedigree in any order to hapshare's nuclear families.
//
// Every person with a father or a mother named is a child; a child whose
// two parents are both in the file, in the same FID, belongs to the nuclear
// family of that couple. A FID with several couples (half siblings, or
// several generations: a child of one couple who is a parent in another) is
// split into one family per couple, so a person may be written in more than
// one family. Children with a parent missing from the file (removed by
// quality control, or given as 0) are dropped with a note, children without
// a phenotype likewise, then families left without children, then persons
// in no family. The families are chosen from the pedigree and the
// phenotypes alone: genotypes never add or remove one.
#include <string>
#include <vector>

#include "prepare/phenotypes.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

struct nuclear_family {
    std::string fid;
    int father = -1, mother = -1;  // indices into the persons
    std::vector<int> children;     // by IID
};

struct family_plan {
    std::vector<nuclear_family> families;  // in written order
    std::vector<std::string> notes;        // what was split and dropped, and why; warnings
};

// The written order is a function of the pedigree's contents, not of its
// row order: families by FID, then the father's IID, then the mother's IID;
// children by IID; every comparison in byte order.
//
// Ends the run, naming the file, line and family, on a person listed twice,
// a child who is its own parent or has one person as both parents, or a
// person who is a father in one couple and a mother in another. With
// `strict` it also ends the run on a child with a parent missing from the
// file and on a father coded female or a mother coded male, which otherwise
// give a note and a warning.
family_plan build_families(const std::vector<source_person>& persons, const std::vector<trait_value>& traits,
                           bool strict);

// "FID (father x mother)", the way the report names a nuclear family.
std::string couple_name(const std::vector<source_person>& persons, const nuclear_family& f);

}  // namespace hapshare::prepare
