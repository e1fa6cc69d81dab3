#pragma once
// A family's phase hypothesis: the father's and the mother's two haplotypes,
// as numbers in some haplotype table. Each parent's first haplotype is the one
// passed to the family's first child.
#include <vector>

#include "numeric/index_arrays.h"

namespace hapshare {

struct compatible_group {
    int father_1 = 0;
    int father_2 = 0;
    int mother_1 = 0;
    int mother_2 = 0;
};

// Every family's groups in their order: lists[f] for f = 1..F (lists[0] is
// unused); group k of family f is lists[f][k - 1].
using family_group_lists = std::vector<std::vector<compatible_group>>;

// The probability weight of a group under haplotype frequencies p (indexed by
// the group's member numbers), computed in this order: father part p[a]*p[b],
// doubled when a != b; mother part likewise; w = (2 * father part) * mother
// part; halved when father and mother carry the same pair of haplotypes.
inline double group_weight(const compatible_group& g, ranged_view<const double> p) {
    double father = p[g.father_1] * p[g.father_2];
    if (g.father_1 != g.father_2) father *= 2;
    double mother = p[g.mother_1] * p[g.mother_2];
    if (g.mother_1 != g.mother_2) mother *= 2;
    double w = 2 * father * mother;
    if ((g.father_1 == g.mother_1 && g.father_2 == g.mother_2) ||
        (g.father_1 == g.mother_2 && g.father_2 == g.mother_1))
        w /= 2.0;
    return w;
}

}  // namespace hapshare
