// The choice of each family's group and of the children's pairings.
#include "haplo/phase_assignment.h"

#include <gtest/gtest.h>

#include <random>

#include "haplo/haplo_test_support.h"
#include "haplo/segment_configurations.h"
#include "numeric/coding.h"
#include "numeric/work_team.h"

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

// The children's pairings against the rising tolerance written out (t = 0,
// 1, 2, ... and the first pairing within t), on generated families whose
// children miss their parents' haplotypes by up to many markers, untyped
// alleles included, on one thread and on a team.
TEST(PhaseAssignment, FewestMismatchesAsTheRisingToleranceFinds) {
    std::mt19937 rng(99);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int trial = 0; trial < 60; ++trial) {
        // Every tenth large enough for the team to share the families out.
        const bool large = trial % 10 == 0;
        const int m = large ? 40 : 1 + pick(40), f_count = large ? 1500 : 1 + pick(300), h_count = 1 + pick(12);
        int_matrix rows(1, h_count, 1, m);
        for (int h = 1; h <= h_count; ++h)
            for (int j = 1; j <= m; ++j) rows[h][j] = pick(3);
        std::vector<double> frequency(static_cast<std::size_t>(h_count));
        for (double& p : frequency) p = (1 + pick(5)) / 10.0;
        family_group_lists groups(static_cast<std::size_t>(f_count) + 1);
        const auto empty_store = [&] {
            family_store store;
            store.family_count = f_count;
            store.max_children = 4;
            store.child_count = int_vector(1, f_count);
            allocate_family_arrays(store, m);
            return store;
        };
        family_store base = empty_store();
        for (int f = 1; f <= f_count; ++f) {
            for (int g = 0, n = 1 + pick(3); g < n; ++g)
                groups[static_cast<std::size_t>(f)].push_back(
                    {1 + pick(h_count), 1 + pick(h_count), 1 + pick(h_count), 1 + pick(h_count)});
            base.child_count[f] = 1 + pick(4);
            const int wrong = pick(3) == 0 ? m : pick(4);  // markers a child may miss
            for (int c = 1; c <= base.child_count[f]; ++c) {
                const int fa = 1 + pick(h_count), mo = 1 + pick(h_count);
                for (int j = 1; j <= m; ++j) {
                    base.child_a[f][c][j] = pick(m) < wrong ? pick(4) - 1 : rows[fa][j];
                    base.child_b[f][c][j] = pick(m) < wrong ? pick(4) - 1 : rows[mo][j];
                }
            }
        }
        const auto copy_of = [&](const family_store& from) {
            family_store to = empty_store();
            for (int f = 1; f <= f_count; ++f) {
                to.child_count[f] = from.child_count[f];
                for (int c = 1; c <= 4; ++c)
                    for (int j = 1; j <= m; ++j) {
                        to.child_a[f][c][j] = from.child_a[f][c][j];
                        to.child_b[f][c][j] = from.child_b[f][c][j];
                    }
            }
            return to;
        };
        const ranged_view<const double> p(frequency.data(), 1, h_count);

        // The parents as assign_phases chooses them, then every child by the
        // rising tolerance.
        family_store straight = copy_of(base);
        assign_phases(rows, p, groups, straight, m);
        for (int f = 1; f <= f_count; ++f)
            for (int c = 1; c <= base.child_count[f]; ++c) {
                const ranged_view<const int> pair[4][2] = {{straight.father_a[f], straight.mother_a[f]},
                                                           {straight.father_a[f], straight.mother_b[f]},
                                                           {straight.father_b[f], straight.mother_a[f]},
                                                           {straight.father_b[f], straight.mother_b[f]}};
                const ranged_view<const int> a = base.child_a[f][c], b = base.child_b[f][c];
                int chosen = -1;
                for (int t = 0; chosen < 0; ++t)
                    for (int k = 0; k < 4 && chosen < 0; ++k)
                        if (genotype_distance_within(pair[k][0], pair[k][1], a, b, m, t)) chosen = k;
                for (int j = 1; j <= m; ++j) {
                    ASSERT_EQ(straight.child_a[f][c][j], pair[chosen][0][j]) << trial;
                    ASSERT_EQ(straight.child_b[f][c][j], pair[chosen][1][j]) << trial;
                }
            }
        // A team gives the same store.
        work_team team(3);
        family_store shared = copy_of(base);
        assign_phases(rows, p, groups, shared, m, &team);
        for (int f = 1; f <= f_count; ++f)
            for (int j = 1; j <= m; ++j) {
                ASSERT_EQ(shared.father_a[f][j], straight.father_a[f][j]);
                ASSERT_EQ(shared.mother_b[f][j], straight.mother_b[f][j]);
                for (int c = 1; c <= base.child_count[f]; ++c) {
                    ASSERT_EQ(shared.child_a[f][c][j], straight.child_a[f][c][j]);
                    ASSERT_EQ(shared.child_b[f][c][j], straight.child_b[f][c][j]);
                }
            }
    }
}

}  // namespace
}  // namespace hapshare
