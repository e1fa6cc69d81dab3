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

// Makes the allele and trait arrays for family_count families of up to
// max_children children over marker_count markers (both counts already set).
inline void allocate_family_arrays(family_store& s, int marker_count) {
    const int f = s.family_count, m = marker_count;
    s.father_a = int_matrix(1, f, 1, m);
    s.father_b = int_matrix(1, f, 1, m);
    s.mother_a = int_matrix(1, f, 1, m);
    s.mother_b = int_matrix(1, f, 1, m);
    s.child_a = d3tensor(1, f, 1, s.max_children, 1, m);
    s.child_b = d3tensor(1, f, 1, s.max_children, 1, m);
    s.trait = matrix(1, f, 1, s.max_children);
}

}  // namespace hapshare
