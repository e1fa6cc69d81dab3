// The group EM (against a plain dense version), its stopping rules, the keep
// rule and the end of a segment.
#include "haplo/group_em.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "haplo/haplo_test_support.h"
#include "haplo/segment_haplotypes.h"
#include "numeric/sorting.h"
#include "numeric/work_team.h"

namespace hapshare {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The EM as first written: every family's share vector spans all H
// haplotypes and is cleared, divided and accumulated in full.
struct dense_result {
    std::vector<double> frequency;  // [1..H]
    int iterations = 0;
    bool converged = false;
};

dense_result dense_group_em(double start, int h_count, const family_group_lists& groups) {
    const int f_count = static_cast<int>(groups.size()) - 1;
    std::vector<double> p(static_cast<std::size_t>(h_count) + 1, start), e(p.size()), share(p.size());
    const ranged_view<const double> pv(p.data(), 0, h_count);
    double previous = 0;
    for (int j = 1; j <= em_iteration_limit; ++j) {
        for (int h = 1; h <= h_count; ++h) e[h] = 0;
        double l = 0;
        for (int f = 1; f <= f_count; ++f) {
            for (int h = 1; h <= h_count; ++h) share[h] = 0;
            double t = 0;
            for (const compatible_group& g : groups[f]) {
                const double w = group_weight(g, pv);
                t += w;
                share[g.father_1] += w;
                share[g.father_2] += w;
                share[g.mother_1] += w;
                share[g.mother_2] += w;
            }
            if (t > 0) {
                for (int h = 1; h <= h_count; ++h) {
                    share[h] = share[h] / t;
                    e[h] += share[h];
                }
                l += std::log(t);
            }
        }
        for (int h = 1; h <= h_count; ++h) p[h] = e[h] / f_count / 4;
        if (std::fabs(l - previous) < em_tolerance) return {p, j, true};
        previous = l;
    }
    return {p, em_iteration_limit, false};
}

em_result quiet_em(double start, int h_count, const family_group_lists& groups, std::string* printed = nullptr) {
    CaptureStdout();
    em_result r = group_em(start, h_count, make_em_families(groups));
    const std::string text = GetCapturedStdout();
    if (printed != nullptr) *printed = text;
    return r;
}

// Random group lists: small and large families, members from a few
// haplotypes per family (so members repeat) or from all H.
family_group_lists random_groups(std::mt19937& rng, int h_count, int f_count) {
    family_group_lists groups(static_cast<std::size_t>(f_count) + 1);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int f = 1; f <= f_count; ++f) {
        const int n = pick(10) == 0 ? 50 + pick(150) : 1 + pick(6);
        std::vector<int> pool;
        const int pool_size = pick(3) == 0 ? h_count : 1 + pick(std::min(h_count, 6));
        for (int i = 0; i < pool_size; ++i) pool.push_back(1 + pick(h_count));
        for (int g = 0; g < n; ++g) {
            const auto member = [&] { return pool[static_cast<std::size_t>(pick(pool_size))]; };
            compatible_group x{member(), member(), member(), member()};
            if (pick(5) == 0) x.mother_1 = x.father_1, x.mother_2 = x.father_2;  // parents alike: halved weight
            if (pick(8) == 0) x.father_2 = x.mother_1 = x.mother_2 = x.father_1;
            groups[static_cast<std::size_t>(f)].push_back(x);
        }
    }
    return groups;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

TEST(GroupEm, EqualsTheDenseEmBitForBit) {
    std::mt19937 rng(20240611);
    int zero_total_runs = 0, unconverged = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int h_count = 1 + static_cast<int>(rng() % 60), f_count = 1 + static_cast<int>(rng() % 40);
        family_group_lists groups = random_groups(rng, h_count, f_count);
        if (trial % 20 == 0 && h_count >= 3) {
            // Many families whose estimate creeps to the edge: no convergence.
            const int a = 1 + static_cast<int>(rng() % static_cast<unsigned>(h_count)), b = a % h_count + 1,
                      c = b % h_count + 1;
            for (int i = 0; i < 480; ++i) groups.push_back({{c, c, c, a}, {b, b, b, b}, {b, c, c, c}});
        }
        // Starts: 1/H; a tiny value at which groups of one haplotype weigh 0 and
        // others do not (families with a total of 0); and 1/(H x 1000) as at a
        // join, where most joined haplotypes are carried by no group.
        const int kind = trial % 3;
        const double start = kind == 0 ? 1.0 / h_count : kind == 1 ? 1e-81 : 1.0 / (h_count * 1000.0);
        if (kind == 1) ++zero_total_runs;
        const dense_result dense = dense_group_em(start, h_count, groups);
        unconverged += !dense.converged;

        std::string printed;
        const em_result sparse = quiet_em(start, h_count, groups, &printed);
        EXPECT_EQ(sparse.iterations, dense.iterations) << trial;
        EXPECT_EQ(sparse.converged, dense.converged) << trial;
        EXPECT_EQ(printed, dense.converged ? "" : "*WARNING* EM DOES NOT CONVERGE AFTER 200 ITERATIONS\n");
        for (int h = 1; h <= h_count; ++h) ASSERT_TRUE(same_bits(sparse.frequency[h], dense.frequency[h])) << trial;

        // The same groups numbered compactly by first use, as a join numbers its
        // joined haplotypes: the used ones get the same bits, the others are 0.
        family_group_lists compact = groups;
        const std::vector<int> used = renumber_by_first_use(compact);
        const em_result packed = quiet_em(start, static_cast<int>(used.size()), compact);
        std::vector<bool> is_used(static_cast<std::size_t>(h_count) + 1, false);
        for (std::size_t i = 0; i < used.size(); ++i) {
            is_used[static_cast<std::size_t>(used[i])] = true;
            ASSERT_TRUE(same_bits(packed.frequency[static_cast<int>(i) + 1], dense.frequency[used[i]])) << trial;
        }
        for (int h = 1; h <= h_count; ++h) {
            if (!is_used[static_cast<std::size_t>(h)]) {
                EXPECT_EQ(dense.frequency[h], 0.0);
            }
        }
    }
    EXPECT_GT(zero_total_runs, 0);
    EXPECT_GT(unconverged, 0);  // the warning path is compared too
}

// EMs large enough for a team to share their iterations out (and one too
// small for it): the same iterations, warning and frequencies bit for bit as
// the dense EM, on a team as on the calling thread.
TEST(GroupEm, OnATeamEqualsTheDenseEmBitForBit) {
    std::mt19937 rng(7);
    work_team team(3);
    for (const int f_count : {40, 30000, 45000}) {
        const int h_count = 2 + static_cast<int>(rng() % 50);
        const family_group_lists groups = random_groups(rng, h_count, f_count);
        const dense_result dense = dense_group_em(1.0 / h_count, h_count, groups);
        for (work_team* on : {static_cast<work_team*>(nullptr), &team}) {
            CaptureStdout();
            const em_result r = group_em(1.0 / h_count, h_count, make_em_families(groups), stdout, on);
            const std::string printed = GetCapturedStdout();
            EXPECT_EQ(r.iterations, dense.iterations) << f_count;
            EXPECT_EQ(r.converged, dense.converged) << f_count;
            EXPECT_EQ(printed, dense.converged ? "" : "*WARNING* EM DOES NOT CONVERGE AFTER 200 ITERATIONS\n");
            for (int h = 1; h <= h_count; ++h) ASSERT_TRUE(same_bits(r.frequency[h], dense.frequency[h])) << f_count;
        }
    }
}

family_group_lists copies(int n, const std::vector<compatible_group>& family) {
    family_group_lists groups(1);
    for (int i = 0; i < n; ++i) groups.push_back(family);
    return groups;
}

TEST(GroupEm, StoppingRules) {
    struct stop_case {
        const char* name;
        int h_count;
        family_group_lists groups;
        int iterations;
        bool warned;
    };
    // Three groups whose estimate creeps towards the edge of the simplex; the
    // more families, the larger the log-likelihood's steps.
    const std::vector<compatible_group> slow = {{3, 3, 3, 1}, {2, 2, 2, 2}, {2, 3, 3, 3}};
    const std::vector<stop_case> cases = {
        {"one haplotype, single groups: L = 0 at once", 1, copies(3, {{1, 1, 1, 1}}), 1, false},
        {"one haplotype, a family of two groups", 1, [] {
             auto g = copies(2, {{1, 1, 1, 1}});
             g.push_back({{1, 1, 1, 1}, {1, 1, 1, 1}});
             return g;
         }(), 2, false},
        {"converges at the last iteration", 3, copies(460, slow), 200, false},
        {"does not converge", 3, copies(480, slow), 200, true},
    };
    for (const stop_case& c : cases) {
        std::string printed;
        const em_result r = quiet_em(1.0 / c.h_count, c.h_count, c.groups, &printed);
        EXPECT_EQ(r.iterations, c.iterations) << c.name;
        EXPECT_EQ(r.converged, !c.warned) << c.name;
        EXPECT_EQ(printed, c.warned ? "*WARNING* EM DOES NOT CONVERGE AFTER 200 ITERATIONS\n" : "") << c.name;
        if (c.h_count == 1) {
            EXPECT_EQ(r.frequency[1], 1.0) << c.name;
        }
    }
}

TEST(GroupEm, FamiliesWithoutWeightStillCountInTheDivisor) {
    // At the tiny start, family 1's group of one haplotype weighs 0; haplotype 5
    // then gets no expected count and stays at 0, so family 1 never weighs
    // anything. Family 2 alone gives 1 to each of 1..4, divided by 4 x 2.
    const family_group_lists groups = {{}, {{5, 5, 5, 5}}, {{1, 2, 3, 4}}};
    const em_result r = quiet_em(1e-81, 5, groups);
    EXPECT_EQ(r.iterations, 3);
    for (int h = 1; h <= 4; ++h) EXPECT_EQ(r.frequency[h], 0.125);
    EXPECT_EQ(r.frequency[5], 0.0);
}

TEST(KeepRule, ThresholdThenFallback) {
    struct keep_case {
        const char* name;
        std::vector<double> weight;
        int outer, inner;
        std::vector<int> expected;
    };
    // Equal weights: index_reals leaves them in its own order, which the
    // fallback reads from the top.
    const auto from_the_top = [](const std::vector<double>& w) {
        const int n = static_cast<int>(w.size());
        std::vector<int> order(w.size()), top;
        index_reals(ranged_view<const double>(w.data(), 1, n), ranged_view<int>(order.data(), 1, n), n);
        for (int i = n; i > n - 100 && i >= 1; --i) top.push_back(order[static_cast<std::size_t>(i) - 1] - 1);
        return top;
    };
    const std::vector<double> hundred(100, 1.0), hundred_fifty(150, 1.0);
    const std::vector<int> all_hundred = from_the_top(hundred), first_hundred_of_150 = from_the_top(hundred_fifty);
    EXPECT_EQ(all_hundred.size(), 100u);
    const std::vector<keep_case> cases = {
        {"shares 0.5, 0.495, 0.005", {0.5, 0.495, 0.005}, 3, 1, {0, 1}},
        {"a single candidate", {0.25}, 1, 1, {0}},
        {"a share of exactly keep_share is not kept", {0.01, 0.99}, 2, 1, {1}},
        {"100 equal shares of exactly 0.01: all, from the top", hundred, 100, 1, all_hundred},
        {"150 equal: the 100 the index sort puts last", hundred_fifty, 150, 1, first_hundred_of_150},
        {"total 0, a segment's groups", {0, 0, 0, 0}, 4, 1, {3, 2, 1, 0}},
        // A join of 2 running x 2 next groups: the fallback lists (k, k2) as
        // k + (k2 - 1) x 2, so candidate (1,2) (number 1 in candidate order)
        // comes before (2,1) (number 2).
        {"total 0, a join's candidates", {0, 0, 0, 0}, 2, 2, {3, 1, 2, 0}},
        {"total 0, distinct fallback order", {0, 0, 0}, 3, 1, {2, 1, 0}},
    };
    for (const keep_case& c : cases) EXPECT_EQ(keep_rule(c.weight, c.outer, c.inner), c.expected) << c.name;

    // 101 candidates, none above the share: the fallback drops the lightest.
    std::vector<double> almost_equal(101, 1.0);
    almost_equal[40] = 0.99;
    const std::vector<int> kept = keep_rule(almost_equal, 101, 1);
    EXPECT_EQ(kept.size(), 100u);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 40), 0);
}

TEST(FinishSegment, KeptGroupsAndTheirHaplotypesInFirstUseOrder) {
    // Segment list: codes 7, 4, 9, 2. Family 1 has one group, family 2 two
    // groups with shares near 0.2 and 0.8: both kept, in their order, and the
    // codes listed as family 1 first uses them.
    const std::vector<int> codes = {7, 4, 9, 2};
    const family_group_lists groups = {{}, {{3, 4, 3, 4}}, {{2, 1, 2, 1}, {2, 1, 1, 3}}};
    CaptureStdout();
    const segment_result r = finish_segment(codes, groups);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(r.haplotype_code, (std::vector<int>{9, 2, 4, 7}));
    ASSERT_EQ(r.groups.size(), 3u);
    EXPECT_EQ(r.groups[1], (std::vector<compatible_group>{{1, 2, 1, 2}}));
    EXPECT_EQ(r.groups[2], (std::vector<compatible_group>{{3, 4, 3, 4}, {3, 4, 4, 1}}));
}

}  // namespace
}  // namespace hapshare
