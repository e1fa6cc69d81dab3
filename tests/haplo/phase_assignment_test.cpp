// The choice of each family's group and of the children's pairings.
#include "haplo/phase_assignment.h"

#include <gtest/gtest.h>

#include "haplo/haplo_test_support.h"
#include "haplo/segment_configurations.h"

namespace hapshare {
namespace {

// Haplotypes over two biallelic markers: 1 = (0,0), 2 = (1,1), 3 = (0,1), 4 = (1,0).
int_matrix four_rows() {
    int_matrix rows(1, 4, 1, 2);
    const int alleles[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 2; ++j) rows[i][j] = alleles[i - 1][j - 1];
    return rows;
}

std::vector<int> person(const family_store& s, int f, int who) {  // who: 0 father, 1 mother, 2.. child
    std::vector<int> out;
    for (int j = 1; j <= 2; ++j) {
        if (who == 0) out.push_back(s.father_a[f][j]), out.push_back(s.father_b[f][j]);
        else if (who == 1) out.push_back(s.mother_a[f][j]), out.push_back(s.mother_b[f][j]);
        else out.push_back(s.child_a[f][who - 1][j]), out.push_back(s.child_b[f][who - 1][j]);
    }
    return out;
}

TEST(PhaseAssignment, HeaviestGroupThenFirstFittingPairing) {
    // Family 1: two groups of equal weight; the earlier is taken: father
    // (0,0)/(1,1), mother (0,0)/(0,1). Family 2: every weight is 0 (haplotype 4
    // has frequency 0), so its first group: father (0,1)/(1,0), mother
    // (1,0)/(0,1).
    auto run = testing::make_run({2, 2}, {"1 0 0 1 0 1", "1 0 0 0 0 1", "1 1 0 1 0 1", "1 1 1 1 1 1",
                                          "1 1 -1 -1 1 -1", "2 0 0 1 0 1", "2 0 0 1 0 1", "2 1 0 1 1 0"});
    order_genotypes(run.store, 2);
    std::vector<double> frequency = {0.4, 0.2, 0.2, 0.0};
    const family_group_lists groups = {{}, {{1, 2, 1, 3}, {1, 2, 3, 1}}, {{3, 4, 4, 3}, {4, 4, 4, 4}}};
    assign_phases(four_rows(), ranged_view<const double>(frequency.data(), 1, 4), groups, run.store, 2);
    const family_store& s = run.store;
    struct person_case {
        const char* name;
        int family, who;
        std::vector<int> expected;  // (a, b) at marker 1, then at marker 2
    };
    const std::vector<person_case> cases = {
        {"family 1 father", 1, 0, {0, 1, 0, 1}},
        {"family 1 mother", 1, 1, {0, 0, 0, 1}},
        // (0,1),(0,1): exact only with father_b and mother_a (pairing 3).
        {"exact fit", 1, 2, {1, 0, 1, 0}},
        // (1,1),(1,1): mismatches 4, 3, 2, 1 for the four pairings: settled at
        // tolerance 1 by father_b with mother_b.
        {"one mismatch", 1, 3, {1, 0, 1, 1}},
        // (-1,-1),(-1,1): father_a with mother_a misses the typed 1; father_a
        // with mother_b fits, and the untyped alleles take its alleles.
        {"untyped alleles", 1, 4, {0, 0, 0, 1}},
        {"family 2 father", 2, 0, {0, 1, 1, 0}},
        {"family 2 mother", 2, 1, {1, 0, 0, 1}},
        // (0,1),(0,1) fits pairings 1 and 4 exactly: the first.
        {"two exact fits", 2, 2, {0, 1, 1, 0}},
    };
    for (const person_case& c : cases) EXPECT_EQ(person(s, c.family, c.who), c.expected) << c.name;
}

}  // namespace
}  // namespace hapshare
