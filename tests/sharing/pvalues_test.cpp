#include "sharing/permutation_test.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace hapshare {
namespace {

family_scores scores_from(const std::vector<std::vector<double>>& paternal,
                          const std::vector<std::vector<double>>& maternal) {  // [marker][family]
    const int m = static_cast<int>(paternal.size()), f = static_cast<int>(paternal.front().size());
    family_scores s = make_family_scores(m, f);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= f; ++j) {
            s.paternal[i][j] = paternal[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
            s.maternal[i][j] = maternal[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        }
    return s;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(StandardisedSum, ZeroFloorAndRange) {
    struct row {
        double sum, square_sum;
        int families;
        double want;
    };
    const std::vector<row> rows = {
        {0, 0, 3, 0},
        {1e-6, 1e-12, 1, 0},     // one family with a tiny score: floored, not 1
        {-1e-5, 9.9e-11, 1, 0},
        {1e-5, 1e-10, 1, 1e-5 / std::sqrt(1e-10)},  // the floor is strict
        {3, 9, 1, 1},
        {-3, 9, 1, -1},
        {2, 8, 2, 0.5},
    };
    for (const row& r : rows)
        EXPECT_EQ(standardised_sum(r.sum, r.square_sum, r.families), r.want) << r.sum << " " << r.square_sum;
}

// The markers' sums side by side on a team are the sums in family order.
TEST(PermutationTest, ObservedStatisticsAreTheSameOnATeam) {
    constexpr int f = 2000, m = 30;
    std::mt19937 gen(11);
    std::normal_distribution<double> normal(0, 1);
    family_scores s = make_family_scores(m, f);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= f; ++j) {
            s.paternal[i][j] = normal(gen);
            s.maternal[i][j] = normal(gen);
        }
    permutation_arrays alone = make_permutation_arrays(m, 1, f);
    const double maximum = observed_statistics(s, f, m, alone);
    for (const int threads : {3, 15}) {
        work_team team(threads);
        permutation_arrays shared = make_permutation_arrays(m, 1, f);
        EXPECT_EQ(bits(observed_statistics(s, f, m, shared, &team)), bits(maximum)) << threads;
        for (int i = 1; i <= m; ++i) {
            EXPECT_EQ(bits(shared.observed_statistic[i]), bits(alone.observed_statistic[i])) << threads << " " << i;
            EXPECT_EQ(bits(shared.score_sum[i]), bits(alone.score_sum[i])) << threads << " " << i;
            EXPECT_EQ(bits(shared.score_square_sum[i]), bits(alone.score_square_sum[i])) << threads << " " << i;
        }
    }
}

TEST(PermutationTest, ObservedStatisticAndItsMaximum) {
    // Marker 2's scores cancel within each family; marker 3's are all 0.
    const family_scores s = scores_from({{1, 2}, {1, -2}, {0, 0}}, {{1, 0}, {-1, 2}, {0, 0}});
    permutation_arrays a = make_permutation_arrays(3, 1, 2);
    const double maximum = observed_statistics(s, 2, 3, a);
    EXPECT_EQ(a.observed_statistic[1], 4 / std::sqrt(2.0 * 8));
    EXPECT_EQ(a.observed_statistic[2], 0);
    EXPECT_EQ(a.observed_statistic[3], 0);
    EXPECT_EQ(maximum, a.observed_statistic[1]);
    EXPECT_EQ(observed_statistics(scores_from({{-1}}, {{0}}), 1, 1, a), -1);  // below 0 still beats -1000
}

// Replicates and p-values counted by hand: marker 1 is beaten by replicates 1
// and 3 and tied by 4; the overall value looks only at each replicate's
// maximum (replicate 3 beats marker 1 but its maximum 0.4 is below 0.5).
TEST(PermutationTest, PvaluesFromCountsAndMaxima) {
    permutation_arrays a = make_permutation_arrays(2, 4, 1);
    a.observed_statistic[1] = 0.3;
    a.observed_statistic[2] = 0.5;
    const double columns[4][2] = {{0.6, 0.1}, {0.2, 0.5}, {0.4, 0.4}, {0.3, -0.2}};
    for (int r = 1; r <= 4; ++r)
        for (int i = 1; i <= 2; ++i) a.replicate_statistic[i][r] = columns[r - 1][i - 1];
    dvector p(1, 2);
    const double overall = count_pvalues(0.5, 2, 4, a, p);
    EXPECT_EQ(p[1], 2.5 / 4);
    EXPECT_EQ(p[2], 0.5 / 4);
    EXPECT_EQ(overall, 1.5 / 4);  // replicate 1 above, replicate 2 equal
    const double maxima[4] = {0.6, 0.5, 0.4, 0.3};
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(a.replicate_maximum[r], maxima[r - 1]);
}

// The other tail, counted by hand on the same kind of table: below instead of
// above, and each replicate's minimum against the observed minimum 0.3
// (replicate 3's minimum ties it).
TEST(PermutationTest, LowerTailCountsBelowWithTiesOneHalf) {
    permutation_arrays a = make_permutation_arrays(2, 4, 1);
    a.observed_statistic[1] = 0.3;
    a.observed_statistic[2] = 0.5;
    const double columns[4][2] = {{0.6, 0.1}, {0.2, 0.5}, {0.4, 0.3}, {0.3, -0.2}};
    for (int r = 1; r <= 4; ++r)
        for (int i = 1; i <= 2; ++i) a.replicate_statistic[i][r] = columns[r - 1][i - 1];
    EXPECT_EQ(observed_minimum(a, 2), 0.3);
    EXPECT_EQ(observed_minimum(a, 0), 1000.0);
    lower_tail tail = make_lower_tail(2);
    count_lower_pvalues(0.3, 2, 4, a, tail);
    EXPECT_EQ(tail.marker_pvalue[1], 1.5 / 4);  // replicate 2 below, replicate 4 equal
    EXPECT_EQ(tail.marker_pvalue[2], 3.5 / 4);  // replicates 1, 3, 4 below, 2 equal
    EXPECT_EQ(tail.overall_pvalue, 3.5 / 4);    // minima 0.1, 0.2, 0.3, -0.2
}

// One family, paternal 1 and maternal 2: a replicate's statistic is +1 exactly
// when the mother's sign is kept, so the draws must be father first, then
// mother, below 0.5 keeping the sign.
TEST(PermutationTest, SignsFollowTheDrawsFatherFirst) {
    const int replicates = 64;
    const family_scores s = scores_from({{1}}, {{2}});
    permutation_arrays a = make_permutation_arrays(1, replicates, 1);
    random_state random, replay;
    draw_replicates(s, 1, 1, replicates, random, a);
    for (int r = 1; r <= replicates; ++r) {
        (void)uniform_random(replay);
        const double want = uniform_random(replay) < 0.5 ? 1 : -1;
        EXPECT_EQ(a.replicate_statistic[1][r], want) << "replicate " << r;
    }
    EXPECT_EQ(random.seed1, replay.seed1);
    EXPECT_EQ(random.seed2, replay.seed2);
    EXPECT_EQ(random.seed3, replay.seed3);
}

// Scores whose sums round: a replicate with every sign kept must give the
// observed statistic to the bit, one with every sign flipped its negation.
TEST(PermutationTest, AllPlusReplicateReproducesObservedBitForBit) {
    const int families = 3, markers = 4, replicates = 400;
    const family_scores s = scores_from({{0.1, 1.0 / 3, -0.7}, {1e-3, 2.2, 0.3}, {5.0 / 7, -0.01, 0.123456789}, {0, 0, 0}},
                                        {{0.2, -1.0 / 9, 0.35}, {-4.4, 1e5, 0.3}, {1.1, 0.09, -0.3}, {0, 0, 0}});
    permutation_arrays observed = make_permutation_arrays(markers, 1, families);
    observed_statistics(s, families, markers, observed);
    permutation_arrays a = make_permutation_arrays(markers, replicates, families);
    random_state random, replay;
    draw_replicates(s, families, markers, replicates, random, a);
    int all_plus = 0, all_minus = 0;
    for (int r = 1; r <= replicates; ++r) {
        int kept = 0;
        for (int d = 0; d < 2 * families; ++d) kept += uniform_random(replay) < 0.5;
        if (kept != 2 * families && kept != 0) continue;
        (kept == 0 ? all_minus : all_plus) += 1;
        for (int i = 1; i <= markers; ++i) {
            const double want = kept == 0 ? -observed.observed_statistic[i] : observed.observed_statistic[i];
            EXPECT_EQ(bits(a.replicate_statistic[i][r] + 0.0), bits(want + 0.0)) << "replicate " << r << " marker " << i;
        }
    }
    EXPECT_GT(all_plus, 0);
    EXPECT_GT(all_minus, 0);
}

TEST(PermutationTest, PvaluesAreHalfCountsAndAllZeroMarkerGivesOneHalf) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> score(-3, 3);
    for (const int replicates : {1, 7, 50}) {
        const int families = 5, markers = 4;
        std::vector<std::vector<double>> paternal(markers, std::vector<double>(families)), maternal = paternal;
        for (int i = 0; i < markers - 1; ++i)  // the last marker keeps every score 0
            for (int j = 0; j < families; ++j) {
                paternal[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = score(gen);
                maternal[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = score(gen);
            }
        const family_scores s = scores_from(paternal, maternal);
        permutation_arrays a = make_permutation_arrays(markers, replicates, families);
        random_state random, replay;
        dvector p(1, markers);
        const double overall = permutation_test(s, families, markers, replicates, random, a, p);
        EXPECT_EQ(p[markers], 0.5) << replicates;
        for (int i = 1; i <= markers + 1; ++i) {
            const double value = i <= markers ? p[i] : overall;
            const double halves = value * 2 * replicates;
            EXPECT_EQ(halves, std::round(halves)) << replicates << " replicates, value " << i;
            EXPECT_GE(value, 0);
            EXPECT_LE(value, 1);
        }
        for (int d = 0; d < 2 * families * replicates; ++d) (void)uniform_random(replay);
        EXPECT_EQ(random.seed1, replay.seed1) << "2 * F * R draws";
        EXPECT_EQ(random.seed2, replay.seed2);
        EXPECT_EQ(random.seed3, replay.seed3);
    }
}

}  // namespace
}  // namespace hapshare
