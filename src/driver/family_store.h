#pragma once
// The families of the pedigree file. Families are numbered 1..F in file order,
// children 1..child_count[f] within a family, markers 1..M. The reconstruction
// and the merging rewrite the allele arrays in place with phased haplotypes.
#include "numeric/index_arrays.h"

namespace hapshare {

struct family_store {
    int family_count = 0;     // F
    int_vector child_count;   // [1..F]
    int max_children = 0;     // largest child_count
    int_matrix father_a, father_b, mother_a, mother_b;  // [1..F][1..M]
    d3tensor child_a, child_b;  // [1..F][1..max_children][1..M]
    matrix trait;               // [1..F][1..max_children]
    int_vector first_line;      // [1..F], file line of each family's father (for messages)
};

}  // namespace hapshare
