// The fast family scores and replicates against the straightforward ones, on
// generated phased families of many shapes: every double must be the same bit
// for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sharing/fast_family_scores.h"
#include "sharing/permutation_test.h"
#include "sharing/sharing_lengths.h"
#include "sharing/sharing_test.h"
#include "sharing/transmission.h"
#include "sharing_fixture.h"

namespace hapshare {
namespace {

using testing::child_spec;
using testing::family_spec;
using testing::make_store;
using testing::make_test_parameters;

struct shape {
    int families, max_children, markers, max_alleles;
    int pool;             // distinct haplotypes to draw parents from; 0: each drawn afresh
    int mutated = 0;      // > 0: the pool's haplotypes are one haplotype with this percent of markers redrawn
    int repeat_run = 0;   // > 0: positions repeat in runs of this many markers
};

struct dataset {
    std::vector<family_spec> families;
    std::vector<double> position;
};

// Positions in base pairs / 100000 as the reader makes them, relative to
// marker 1, with repeats; traits 0 for some children (and whole families) and
// arbitrary reals for others, so that the sums round and their order shows.
dataset generate(std::mt19937& gen, const shape& s) {
    std::uniform_int_distribution<int> coin(0, 1), percent(0, 99);
    std::uniform_int_distribution<int> alleles(1, s.max_alleles), children(1, s.max_children), gap(0, 30000);
    std::normal_distribution<double> trait(0, 1.5);
    std::vector<int> allele_count;
    for (int t = 0; t < s.markers; ++t) allele_count.push_back(alleles(gen));
    const auto fresh = [&] {
        std::string h;
        for (int t = 0; t < s.markers; ++t)
            h += static_cast<char>('0' + std::uniform_int_distribution<int>(0, allele_count[t] - 1)(gen));
        return h;
    };
    std::vector<std::string> pool;
    const std::string ancestor = s.mutated > 0 ? fresh() : std::string();
    for (int n = 0; n < s.pool; ++n) {
        if (s.mutated == 0) {
            pool.push_back(fresh());
            continue;
        }
        // Related haplotypes agree over long stretches, as linkage makes them.
        std::string h = ancestor;
        const std::string other = fresh();
        for (int t = 0; t < s.markers; ++t)
            if (percent(gen) < s.mutated) h[static_cast<std::size_t>(t)] = other[static_cast<std::size_t>(t)];
        pool.push_back(h);
    }
    const auto haplotype = [&] {
        return pool.empty() ? fresh() : pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(gen)];
    };

    dataset data;
    double bp = 0;
    for (int t = 0; t < s.markers; ++t) {
        if (s.repeat_run > 0 ? t % s.repeat_run == 0 : t > 0 && percent(gen) >= 25)
            bp += gap(gen);  // else a repeat of the previous position
        data.position.push_back(bp / 100000);
    }
    for (int f = 0; f < s.families; ++f) {
        family_spec family{haplotype(), haplotype(), haplotype(), haplotype(), {}};
        if (percent(gen) < 15) family.father_b = family.father_a;
        if (percent(gen) < 10) family.mother_a = family.father_b;
        const bool untraited = percent(gen) < 10;
        for (int c = children(gen); c > 0; --c) {
            const std::string& paternal = coin(gen) ? family.father_a : family.father_b;
            const std::string& maternal = coin(gen) ? family.mother_a : family.mother_b;
            const double value = untraited || percent(gen) < 20 ? 0.0 : trait(gen);
            family.children.push_back(coin(gen) ? child_spec{paternal, maternal, value}
                                                : child_spec{maternal, paternal, value});
        }
        data.families.push_back(family);
    }
    return data;
}

std::vector<shape> shapes() {
    std::mt19937 gen(5);
    std::vector<shape> list = {
        {1, 1, 1, 1, 0},   {1, 6, 1, 2, 0},   {3, 2, 1, 4, 0},    {1, 3, 30, 2, 1},  {2, 1, 2, 2, 2},
        {6, 6, 30, 4, 0},  {12, 3, 25, 2, 3}, {8, 6, 12, 1, 0},   // one allele everywhere: all agree
        {3, 2, 64, 2, 2},  {3, 2, 65, 3, 0},  {4, 3, 130, 2, 3},  {2, 2, 129, 4, 4},  // runs across words
    };
    std::uniform_int_distribution<int> families(1, 12), children(1, 6), markers(1, 30), alleles(1, 4), pool(0, 8);
    while (list.size() < 120)
        list.push_back({families(gen), children(gen), markers(gen), alleles(gen), pool(gen)});
    // Beyond one word: related haplotypes (long agreeing runs, so that whole
    // chunks of test positions share their run ends), 200 and more markers,
    // a last chunk of test positions part full, several alleles, and
    // positions repeated over more than a word's width.
    for (const shape& large :
         {shape{6, 3, 200, 2, 12, 3, 1}, shape{5, 2, 130, 3, 8, 2, 1}, shape{4, 3, 257, 2, 0, 0, 1},
          shape{7, 2, 203, 2, 10, 1, 1}, shape{3, 2, 140, 2, 6, 5, 70}, shape{4, 2, 64, 2, 5, 3, 1},
          shape{4, 2, 65, 3, 5, 4, 1}, shape{5, 3, 129, 2, 6, 2, 3}, shape{3, 2, 300, 4, 5, 10, 1},
          shape{6, 2, 210, 2, 9, 6}})
        list.push_back(large);
    return list;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// A dataset as the sharing stage reads it: the store, the positions and the
// transmitted and non-transmitted haplotypes.
struct phased {
    family_store store;
    dvector position;
    transmission_arrays haplotypes;
};

phased prepare(const dataset& data, int m) {
    phased d{make_store(data.families), dvector(1, m), {}};
    for (int i = 1; i <= m; ++i) d.position[i] = data.position[static_cast<std::size_t>(i - 1)];
    d.haplotypes = make_transmission_arrays(d.store.family_count, d.store.max_children, m);
    find_transmissions(d.store, m, "ped.txt", d.haplotypes);
    return d;
}

struct computed {
    family_scores scores;
    child_sharing_sums share;
};

// The fast scores on `threads` threads (portable kernels unless
// `four_wide`), or the straightforward ones.
computed scores_by(bool fast, const family_store& store, const transmission_arrays& h, const dvector& p, int m,
                   int threads = 1, bool four_wide = true) {
    computed c{make_family_scores(m, store.family_count), make_child_sharing_sums(store.family_count, store.max_children)};
    work_team team(threads);
    if (fast)
        compute_family_scores_fast(store, h, p, m, c.share, c.scores, &team, four_wide);
    else
        compute_family_scores(store, h, p, m, c.share, c.scores);
    return c;
}

// Scores and last per-child sums of `a` that are not `b`'s to the bit.
int differing_scores(const computed& a, const computed& b, const family_store& store, int m) {
    int differing = 0;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= store.family_count; ++j) {
            differing += bits(a.scores.paternal[i][j]) != bits(b.scores.paternal[i][j]);
            differing += bits(a.scores.maternal[i][j]) != bits(b.scores.maternal[i][j]);
        }
    for (int j = 1; j <= store.family_count; ++j)
        for (int c = 1; c <= store.child_count[j]; ++c) {
            differing += bits(a.share.share_pt[j][c]) != bits(b.share.share_pt[j][c]);
            differing += bits(a.share.share_pn[j][c]) != bits(b.share.share_pn[j][c]);
            differing += bits(a.share.share_mt[j][c]) != bits(b.share.share_mt[j][c]);
            differing += bits(a.share.share_mn[j][c]) != bits(b.share.share_mn[j][c]);
        }
    return differing;
}

// `wide` picks the four-wide sums (when the processor has them) or the
// portable ones.
void expect_same_replicates(const family_scores& scores, int f, int m, int r, bool wide, const std::string& name) {
    permutation_arrays fast = make_permutation_arrays(m, r, f), reference = make_permutation_arrays(m, r, f);
    fast.wide = wide && fast.wide;
    random_state fast_random, reference_random;
    draw_replicates(scores, f, m, r, fast_random, fast);
    draw_replicates_reference(scores, f, m, r, reference_random, reference);
    int differing = 0;
    for (int i = 1; i <= m; ++i) {
        for (int k = 1; k <= r; ++k)
            differing += bits(fast.replicate_statistic[i][k]) != bits(reference.replicate_statistic[i][k]);
        differing += bits(fast.score_sum[i]) != bits(reference.score_sum[i]);
        differing += bits(fast.score_square_sum[i]) != bits(reference.score_square_sum[i]);
    }
    EXPECT_EQ(differing, 0) << name << ", " << r << " replicates";
    dvector fast_p(1, m), reference_p(1, m);
    const double fast_overall = count_pvalues(observed_statistics(scores, f, m, fast), m, r, fast, fast_p);
    const double reference_overall =
        count_pvalues(observed_statistics(scores, f, m, reference), m, r, reference, reference_p);
    EXPECT_EQ(bits(fast_overall), bits(reference_overall)) << name;
    for (int i = 1; i <= m; ++i) EXPECT_EQ(bits(fast_p[i]), bits(reference_p[i])) << name << " marker " << i;
    EXPECT_EQ(fast_random.seed1, reference_random.seed1) << name;
    EXPECT_EQ(fast_random.seed2, reference_random.seed2) << name;
    EXPECT_EQ(fast_random.seed3, reference_random.seed3) << name;
}

TEST(FastPaths, FamilyScoresAndReplicatesMatchTheStraightforwardOnesBitForBit) {
    std::mt19937 gen(20240611);
    int scored_families = 0, nonzero_scores = 0;
    for (const shape& s : shapes()) {
        const dataset data = generate(gen, s);
        const std::string name = "shape F=" + std::to_string(s.families) + " C<=" + std::to_string(s.max_children) +
                                 " M=" + std::to_string(s.markers) + " alleles<=" + std::to_string(s.max_alleles) +
                                 " pool=" + std::to_string(s.pool) + " mutated=" + std::to_string(s.mutated) +
                                 " repeat_run=" + std::to_string(s.repeat_run);
        const int m = s.markers;
        const phased d = prepare(data, m);
        const family_store& store = d.store;
        const dvector& p = d.position;
        const transmission_arrays& h = d.haplotypes;
        const int f = store.family_count;

        const computed reference = scores_by(false, store, h, p, m);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= f; ++j) nonzero_scores += reference.scores.paternal[i][j] != 0;
        // Every shape on one thread; those of many markers on several too,
        // and with the portable kernels.
        for (const int threads : {1, 3, 15, 0}) {
            if (threads != 1 && m < 60) continue;
            const computed fast = scores_by(true, store, h, p, m, std::max(threads, 1), threads != 0);
            EXPECT_EQ(differing_scores(fast, reference, store, m), 0) << name << (threads == 0 ? " with the portable kernels" : " on " + std::to_string(threads) + " threads");
        }
        scored_families += f;

        // 1 replicate, a few, and more than one batch (a batch holds 16384 / M).
        for (const int r : {1, 9, 16384 / m + 3})
            if (static_cast<long>(r) * f * m <= 4000000)
                for (const bool wide : {true, false}) expect_same_replicates(reference.scores, f, m, r, wide, name);
    }
    EXPECT_GT(nonzero_scores, 1000) << "the generated families should mostly score";
    EXPECT_GT(scored_families, 500);
}

// Scores of both signed zeros, beside small and ordinary ones: the rows keep
// two sign pairs and negate them for the other two, which turns some +0 into
// -0; every sum and statistic must still be the reference's bit for bit.
TEST(FastPaths, ReplicatesOfSignedZeroScoresMatchTheStraightforwardOnes) {
    std::mt19937 gen(5);
    const double values[] = {0.0, -0.0, 1.5, -2.25, 1e-300, -1e-300};
    std::uniform_int_distribution<int> pick(0, 5);
    constexpr int f = 60, m = 7;
    family_scores scores = make_family_scores(m, f);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= f; ++j) {
            // Families 1..20 hold zeros only, so that whole sums stay zero.
            scores.paternal[i][j] = j <= 20 ? values[pick(gen) % 2] : values[pick(gen)];
            scores.maternal[i][j] = j <= 20 ? values[pick(gen) % 2] : values[pick(gen)];
        }
    for (const bool wide : {true, false}) expect_same_replicates(scores, f, m, 300, wide, "signed zeros");
}

// Below 64 markers on several threads: the haplotypes numbered a block of
// families at a time (blocks of at least 32 families) and the blocks joined,
// each test position's haplotypes summed in blocks on different threads, with
// few and many distinct haplotypes and families of one child and of many.
TEST(FastPaths, ScoresBelowOneWordOnSeveralThreadsMatchTheStraightforwardOnes) {
    std::mt19937 gen(20261222);
    for (const shape& s : {shape{160, 4, 40, 2, 8}, shape{100, 6, 20, 3, 0}, shape{97, 1, 63, 2, 12, 4},
                           shape{70, 3, 9, 4, 3}}) {
        const phased d = prepare(generate(gen, s), s.markers);
        const computed reference = scores_by(false, d.store, d.haplotypes, d.position, s.markers);
        for (const int threads : {2, 3, 7, 15}) {
            const computed fast = scores_by(true, d.store, d.haplotypes, d.position, s.markers, threads);
            EXPECT_EQ(differing_scores(fast, reference, d.store, s.markers), 0)
                << "F=" << s.families << " M=" << s.markers << " on " << threads << " threads";
        }
    }
}

// Blocks of replicates on 2, 3, 7 and 15 threads, each starting from the
// generator's state at its first draw: the same statistics bit for bit as the
// straightforward replicates, the same last replicate's sums and the same
// generator state afterwards, with replicate counts that split into blocks
// evenly and unevenly.
TEST(FastPaths, ReplicatesAreTheSameOnEveryNumberOfThreads) {
    std::mt19937 gen(7);
    for (const shape& s : {shape{40, 4, 12, 3, 6}, shape{9, 2, 70, 2, 0}, shape{3, 3, 5, 2, 2}}) {
        const int m = s.markers;
        const phased d = prepare(generate(gen, s), m);
        const int f = d.store.family_count;
        const computed reference = scores_by(false, d.store, d.haplotypes, d.position, m);
        for (const int r : {1, 61, 2000}) {
            permutation_arrays straight = make_permutation_arrays(m, r, f);
            random_state straight_random;
            draw_replicates_reference(reference.scores, f, m, r, straight_random, straight);
            for (const int threads : {1, 2, 3, 7, 15}) {
                work_team team(threads);
                permutation_arrays fast = make_permutation_arrays(m, r, f, team.size());
                random_state fast_random;
                draw_replicates(reference.scores, f, m, r, fast_random, fast, nullptr, &team);
                int differing = 0;
                for (int i = 1; i <= m; ++i) {
                    for (int k = 1; k <= r; ++k)
                        differing += bits(fast.replicate_statistic[i][k]) != bits(straight.replicate_statistic[i][k]);
                    differing += bits(fast.score_sum[i]) != bits(straight.score_sum[i]);
                    differing += bits(fast.score_square_sum[i]) != bits(straight.score_square_sum[i]);
                }
                EXPECT_EQ(differing, 0) << threads << " threads, M=" << m << ", R=" << r;
                // Both tails' counts, in blocks of replicates on the team.
                dvector p_one(1, m), p_team(1, m);
                const double maximum = observed_statistics(reference.scores, f, m, fast);
                const double overall_one = count_pvalues(maximum, m, r, fast, p_one);
                const double overall_team = count_pvalues(maximum, m, r, fast, p_team, &team);
                EXPECT_EQ(bits(overall_team), bits(overall_one)) << threads << " threads";
                lower_tail low_one = make_lower_tail(m), low_team = make_lower_tail(m);
                count_lower_pvalues(observed_minimum(fast, m), m, r, fast, low_one);
                count_lower_pvalues(observed_minimum(fast, m), m, r, fast, low_team, &team);
                EXPECT_EQ(bits(low_team.overall_pvalue), bits(low_one.overall_pvalue)) << threads << " threads";
                if (threads == 1) {
                    // Counted replicate by replicate, as the test is defined.
                    double upper = 0, lower = 0;
                    const double minimum = observed_minimum(fast, m);
                    for (int k = 1; k <= r; ++k) {
                        double most = -1000.0, least = 1000.0;
                        for (int i = 1; i <= m; ++i) {
                            most = std::max(most, fast.replicate_statistic[i][k]);
                            least = std::min(least, fast.replicate_statistic[i][k]);
                        }
                        upper += most > maximum ? 1 : most == maximum ? 0.5 : 0;
                        lower += least < minimum ? 1 : least == minimum ? 0.5 : 0;
                    }
                    EXPECT_EQ(overall_one, upper / r);
                    EXPECT_EQ(low_one.overall_pvalue, lower / r);
                    for (int i = 1; i <= m; ++i) {
                        double above = 0, below = 0;
                        for (int k = 1; k <= r; ++k) {
                            const double value = fast.replicate_statistic[i][k], observed = fast.observed_statistic[i];
                            above += value > observed ? 1 : value == observed ? 0.5 : 0;
                            below += value < observed ? 1 : value == observed ? 0.5 : 0;
                        }
                        EXPECT_EQ(p_one[i], above / r) << "marker " << i;
                        EXPECT_EQ(low_one.marker_pvalue[i], below / r) << "marker " << i;
                    }
                }
                for (int i = 1; i <= m; ++i) {
                    EXPECT_EQ(bits(p_team[i]), bits(p_one[i])) << threads << " threads, marker " << i;
                    EXPECT_EQ(bits(low_team.marker_pvalue[i]), bits(low_one.marker_pvalue[i])) << i;
                }
                EXPECT_EQ(fast_random.seed1, straight_random.seed1);
                EXPECT_EQ(fast_random.seed2, straight_random.seed2);
                EXPECT_EQ(fast_random.seed3, straight_random.seed3);
            }
        }
    }
}

// The whole test on generated data against the straightforward stages done by
// hand: the same p-values, and the same generator state afterwards.
TEST(FastPaths, SharingTestGivesTheStraightforwardPvalues) {
    std::mt19937 gen(99);
    for (const shape& s : {shape{7, 4, 9, 3, 4}, shape{15, 2, 20, 2, 0}, shape{1, 5, 4, 2, 0}}) {
        const dataset data = generate(gen, s);
        const family_store store = make_store(data.families);
        const int m = s.markers, f = store.family_count, r = 300;
        const run_parameters params = make_test_parameters(data.position, r);

        random_state random;
        dvector p(1, m);
        const double overall = sharing_test(params, store, random, p);

        transmission_arrays h = make_transmission_arrays(f, store.max_children, m);
        find_transmissions(store, m, "ped.txt", h);
        const computed reference = scores_by(false, store, h, params.position, m);
        permutation_arrays a = make_permutation_arrays(m, r, f);
        random_state reference_random;
        const double maximum = observed_statistics(reference.scores, f, m, a);
        draw_replicates_reference(reference.scores, f, m, r, reference_random, a);
        dvector q(1, m);
        EXPECT_EQ(bits(overall), bits(count_pvalues(maximum, m, r, a, q))) << s.markers;
        for (int i = 1; i <= m; ++i) EXPECT_EQ(bits(p[i]), bits(q[i])) << s.markers << " marker " << i;
        EXPECT_EQ(random.seed1, reference_random.seed1);
        EXPECT_EQ(random.seed2, reference_random.seed2);
        EXPECT_EQ(random.seed3, reference_random.seed3);
    }
}

}  // namespace
}  // namespace hapshare
