#pragma once
// From a pedigree in any order to hapshare's nuclear families.
//
// Every person with a father or a mother in the file is a child and needs
// both, in the same FID; each distinct couple (father, mother) with its
// common children is one nuclear family. A FID with several couples (half
// siblings, or several generations: a child of one couple who is a parent
// in another) is split into one family per couple, so a person may be
// written in more than one family. Children without a phenotype are
// dropped, then families left without children, then persons in no family.
#include <string>
#include <vector>

#include "prepare/phenotypes.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

struct nuclear_family {
    std::string fid;
    int father = -1, mother = -1;  // indices into the persons
    std::vector<int> children;     // in input order
};

struct family_plan {
    std::vector<nuclear_family> families;  // in written order
    std::vector<std::string> notes;        // what was split and dropped, and why
};

// Families are written in the order in which their FID first appears in the
// input and, within a split FID, in the order of each couple's first child.
// Ends the run, naming the file, line and family, on a child with a parent
// missing from the file, a person listed twice, a father who is female or a
// mother who is male (by the sex column), a person who is a father in one
// couple and a mother in another, or a child who is its own parent.
family_plan build_families(const std::vector<source_person>& persons, const std::vector<trait_value>& traits);

}  // namespace hapshare::prepare
