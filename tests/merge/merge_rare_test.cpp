// Merging on hand-written reports: the whole mergerare.txt compared with text
// worked out by hand, and the phases chosen anew from the merged table.
#include "merge/merge_rare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "merge/merge_fixtures.h"
#include "merge/merge_steps.h"
#include "numeric/coding.h"
#include "numeric/run_stop.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::report_paragraph;

struct merge_case {
    const char* name;
    std::vector<int> allele_count;
    double cutoff;
    int family_count;
    std::string report;
    std::string expected;  // mergerare.txt
};

// The merged table's text.
std::string run_merge(const std::string& report, const run_parameters& params, family_store& store) {
    return merge_rare_haplotypes(params, store, report).merged_table;
}

TEST(MergeRare, WritesTheMergedTable) {
    const std::vector<merge_case> cases = {
        // Haplotype 2 lies at distance 20 from haplotype 1 and merges; 3 lies
        // at 21 and stays, although rare haplotype 2 is at distance 1.
        {"distance limit", {10, 10, 10}, 0.1, 1,
         "No. of total haplotypes:\n 3\nHaplotype No.        frequency\n"
         "           1  0 0 0   0.900000\n"
         "           2  9 9 2   0.040000\n"
         "           3  9 9 3   0.060000\n" +
             report_paragraph +
             "1 2\n"
             "   1    2    1    3\n"
             "   3    3    1    1\n",
         "No. of total haplotypes:\n 2\nHaplotype No.        frequency\n"
         "           1  0 0 0   0.940000\n"
         "           2  9 9 3   0.060000\n" +
             report_paragraph +
             "1 2\n"
             "   1    1    1    2\n"
             "   2    2    1    1\n"},
        // 5 merges into 2 and 9 into 3: 1..4 keep their numbers, 6, 7, 8
        // become 5, 6, 7 and 10 becomes 8. Groups that become equal in the
        // same order are dropped (also two in a row); (2, 1, 3, 4) stays.
        {"renumbering and duplicate groups", {10, 10}, 0.05, 4,
         "No. of total haplotypes:\n 10\nHaplotype No.      frequency\n"
         "           1  0 0   0.120000\n"
         "           2  1 0   0.120000\n"
         "           3  5 5   0.120000\n"
         "           4  9 0   0.120000\n"
         "           5  2 0   0.020000\n"
         "           6  0 9   0.120000\n"
         "           7  9 9   0.120000\n"
         "           8  5 0   0.120000\n"
         "           9  5 6   0.020000\n"
         "          10  0 5   0.120000\n" +
             report_paragraph +
             "1 2\n"
             "   1    2    3    4\n"
             "   1    5    3    4\n"
             "2 2\n"
             "   1    2    3    4\n"
             "   2    1    3    4\n"
             "3 3\n"
             "  10    9    6    7\n"
             "   5    9    8   10\n"
             "  10    3    6    7\n"
             "4 4\n"
             "   1    2    3    4\n"
             "   1    5    3    4\n"
             "   1    2    3    4\n"
             "   4    3    2    1\n",
         "No. of total haplotypes:\n 8\nHaplotype No.      frequency\n"
         "           1  0 0   0.120000\n"
         "           2  1 0   0.140000\n"
         "           3  5 5   0.140000\n"
         "           4  9 0   0.120000\n"
         "           5  0 9   0.120000\n"
         "           6  9 9   0.120000\n"
         "           7  5 0   0.120000\n"
         "           8  0 5   0.120000\n" +
             report_paragraph +
             "1 1\n"
             "   1    2    3    4\n"
             "2 2\n"
             "   1    2    3    4\n"
             "   2    1    3    4\n"
             "3 2\n"
             "   8    3    5    6\n"
             "   2    3    7    8\n"
             "4 2\n"
             "   1    2    3    4\n"
             "   4    3    2    1\n"},
        // The rarest, 4, has distances 5 3 5 0 5 2 5 4 to the eight
        // haplotypes; the sort orders them 4 6 2 8 5 3 7 1, so of the equally
        // frequent common 1, 3, 5, 7 at distance 5 it is 5 that absorbs 4,
        // not 1. Then 2, 6 and 8 go to their nearest common haplotype, 1.
        {"equal distance and frequency: the sort's order", {10, 10, 10}, 0.1, 1,
         "No. of total haplotypes:\n 8\nHaplotype No.        frequency\n"
         "           1  5 0 0   0.200000\n"
         "           2  3 0 0   0.040000\n"
         "           3  0 5 0   0.200000\n"
         "           4  0 0 0   0.010000\n"
         "           5  0 0 5   0.200000\n"
         "           6  2 0 0   0.060000\n"
         "           7  1 4 0   0.200000\n"
         "           8  4 0 0   0.090000\n" +
             report_paragraph +
             "1 2\n"
             "   4    2    6    8\n"
             "   1    3    5    7\n",
         "No. of total haplotypes:\n 4\nHaplotype No.        frequency\n"
         "           1  5 0 0   0.390000\n"
         "           2  0 5 0   0.200000\n"
         "           3  0 0 5   0.210000\n"
         "           4  1 4 0   0.200000\n" +
             report_paragraph +
             "1 2\n"
             "   3    1    1    1\n"
             "   1    2    3    4\n"},
        // 2 and 3 are both at distance 1 from 1; 3, later in the order, is
        // more frequent and absorbs it.
        {"equal distance: the more frequent", {3, 3}, 0.2, 1,
         "No. of total haplotypes:\n 3\nHaplotype No.      frequency\n"
         "           1  0 0   0.150000\n"
         "           2  1 0   0.400000\n"
         "           3  0 1   0.450000\n" +
             report_paragraph +
             "1 1\n"
             "   1    2    3    1\n",
         "No. of total haplotypes:\n 2\nHaplotype No.      frequency\n"
         "           1  1 0   0.400000\n"
         "           2  0 1   0.600000\n" +
             report_paragraph +
             "1 1\n"
             "   2    1    2    2\n"},
        // 4, the rarest, goes to 2 (0.40 -> 0.46); then 1, at distance 1 from
        // both 2 and 3, goes to 2, which is now the more frequent.
        {"absorbed frequency counts in later choices", {3, 3}, 0.2, 1,
         "No. of total haplotypes:\n 4\nHaplotype No.      frequency\n"
         "           1  0 0   0.090000\n"
         "           2  1 0   0.400000\n"
         "           3  0 1   0.450000\n"
         "           4  2 0   0.060000\n" +
             report_paragraph +
             "1 1\n"
             "   1    4    2    3\n",
         "No. of total haplotypes:\n 2\nHaplotype No.      frequency\n"
         "           1  1 0   0.550000\n"
         "           2  0 1   0.450000\n" +
             report_paragraph +
             "1 1\n"
             "   1    1    1    2\n"},
        // A report with a repeated haplotype (which the reconstruction never
        // writes): rare 2 equals common 1 and merges into it, although the
        // sort puts 1 ahead of 2 at distance 0.
        {"repeated haplotype", {3}, 0.2, 1,
         "No. of total haplotypes:\n 3\nHaplotype No.    frequency\n"
         "           1  0   0.500000\n"
         "           2  0   0.100000\n"
         "           3  1   0.400000\n" +
             report_paragraph +
             "1 1\n"
             "   2    3    1    2\n",
         "No. of total haplotypes:\n 2\nHaplotype No.    frequency\n"
         "           1  0   0.600000\n"
         "           2  1   0.400000\n" +
             report_paragraph +
             "1 1\n"
             "   1    2    1    1\n"},
    };
    for (const merge_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_parameters params = testing::merge_parameters(c.allele_count, c.cutoff);
        family_store store = testing::one_child_families(c.family_count, params.marker_count);
        EXPECT_EQ(run_merge(c.report, params, store), c.expected);
    }
}

// Nothing is rare: the table is the report's, less one duplicate group, and
// the phases are chosen again. Family 1's first group has father (1, 2) and
// mother (2, 1), so its weight is halved to 0.0576 and the second group,
// father (1, 2) and mother (1, 3), with 0.0768, is chosen (unhalved the first
// would weigh 0.1152 and win).
TEST(MergeRare, ChoosesPhasesAnewWithTheHalvedWeight) {
    const std::string report = "No. of total haplotypes:\n 4\nHaplotype No.      frequency\n"
                               "           1  0 0   0.400000\n"
                               "           2  1 1   0.300000\n"
                               "           3  0 1   0.200000\n"
                               "           4  1 0   0.100000\n" +
                               report_paragraph +
                               "1 2\n"
                               "   1    2    2    1\n"
                               "   1    2    1    3\n"
                               "2 3\n"
                               "   3    4    1    2\n"
                               "   3    4    1    2\n"
                               "   4    3    1    2\n";
    const run_parameters params = testing::merge_parameters({2, 2}, 0.05);
    family_store store = testing::one_child_families(2, 2);
    // Family 1's child carries {0, 1} and {1, 0}: only father_b with
    // mother_a of the chosen group fits exactly.
    testing::set_row(store.child_a[1][1], {0, 1});
    testing::set_row(store.child_b[1][1], {1, 0});
    EXPECT_EQ(run_merge(report, params, store), "No. of total haplotypes:\n 4\nHaplotype No.      frequency\n"
                                         "           1  0 0   0.400000\n"
                                         "           2  1 1   0.300000\n"
                                         "           3  0 1   0.200000\n"
                                         "           4  1 0   0.100000\n" +
                                             report_paragraph +
                                             "1 2\n"
                                             "   1    2    2    1\n"
                                             "   1    2    1    3\n"
                                             "2 2\n"
                                             "   3    4    1    2\n"
                                             "   4    3    1    2\n");
    using row = std::vector<int>;
    EXPECT_EQ(testing::row_of(store.father_a[1], 2), (row{0, 0}));
    EXPECT_EQ(testing::row_of(store.father_b[1], 2), (row{1, 1}));
    EXPECT_EQ(testing::row_of(store.mother_a[1], 2), (row{0, 0}));
    EXPECT_EQ(testing::row_of(store.mother_b[1], 2), (row{0, 1}));
    EXPECT_EQ(testing::row_of(store.child_a[1][1], 2), (row{1, 1}));
    EXPECT_EQ(testing::row_of(store.child_b[1][1], 2), (row{0, 0}));
    // Family 2's two groups weigh the same; the earlier one is chosen.
    EXPECT_EQ(testing::row_of(store.father_a[2], 2), (row{0, 1}));
    EXPECT_EQ(testing::row_of(store.father_b[2], 2), (row{1, 0}));
    EXPECT_EQ(testing::row_of(store.mother_a[2], 2), (row{0, 0}));
    EXPECT_EQ(testing::row_of(store.mother_b[2], 2), (row{1, 1}));
}

struct stop_result {
    std::string text = "no stop";
    int status = 0;
};

stop_result merge_stops(const std::string& report, const run_parameters& params, family_store& store) {
    stop_result result;
    try {
        run_merge(report, params, store);
    } catch (const run_stop& stop) {
        result.text = stop.text;
        result.status = stop.status;
    }
    return result;
}

const std::string small_report = "No. of total haplotypes:\n 2\nHaplotype No.      frequency\n"
                                 "           1  0 1   0.700000\n"
                                 "           2  1 0   0.300000\n" +
                                 report_paragraph +
                                 "1 1\n"
                                 "   1    2    2    1\n";

// Each stop leaves the family store as it was.
TEST(MergeRare, StopsWithoutChangingAnything) {
    struct stop_case {
        const char* name;
        double cutoff;
        std::string report;
        std::string expected;
    };
    const std::vector<stop_case> cases = {
        {"every haplotype rare", 0.75, small_report,
         "no haplotype with frequencies more an 0.750000\n The minmum haplotype frequency cut-off should be increased\n"},
        {"a truncated report", 0.1, small_report.substr(0, 60),
         "report.txt line 2: the report lists 2 haplotypes, but only 1 lines follow its header\n"},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        const run_parameters params = testing::merge_parameters({2, 2}, c.cutoff);
        family_store store = testing::one_child_families(1, 2);
        testing::set_row(store.father_a[1], {1, 1});
        testing::set_row(store.child_b[1][1], {1, 0});
        const stop_result result = merge_stops(c.report, params, store);
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(testing::row_of(store.father_a[1], 2), (std::vector<int>{1, 1}));
        EXPECT_EQ(testing::row_of(store.mother_b[1], 2), (std::vector<int>{0, 0}));
        EXPECT_EQ(testing::row_of(store.child_b[1][1], 2), (std::vector<int>{1, 0}));
    }
}

// The choice of merges on a generated table of many rare haplotypes, on no
// team and on teams of 2, 3, 7 and 15 threads (batches of rare haplotypes
// whose distances are found side by side): the same merges in the same order
// and the same merged frequencies, bit for bit.
TEST(MergeRare, TheSameMergesOnEveryNumberOfThreads) {
    std::mt19937 gen(17);
    const int h_count = 400, m = 14;
    const auto make_table = [&] {
        merge_table t;
        t.haplotype_count = h_count;
        t.rows = int_matrix(1, h_count, 1, m);
        t.frequency = dvector(1, h_count);
        return t;
    };
    merge_table base = make_table();
    std::vector<int> ancestor(m);
    for (int& a : ancestor) a = std::uniform_int_distribution<int>(0, 3)(gen);
    double total = 0;
    for (int h = 1; h <= h_count; ++h) {
        for (int j = 1; j <= m; ++j)
            base.rows[h][j] = std::uniform_int_distribution<int>(0, 9)(gen) < 2
                                  ? std::uniform_int_distribution<int>(0, 3)(gen)
                                  : ancestor[static_cast<std::size_t>(j) - 1];
        // Most rare, a few common; equal frequencies now and then.
        base.frequency[h] = std::uniform_int_distribution<int>(0, 9)(gen) == 0
                                ? std::uniform_int_distribution<int>(20, 60)(gen) / 1000.0
                                : std::uniform_int_distribution<int>(1, 6)(gen) / 10000.0;
        total += base.frequency[h];
    }
    ASSERT_GT(total, 0);
    const auto choose = [&](work_team* team) {
        merge_table t = make_table();
        for (int h = 1; h <= h_count; ++h) {
            for (int j = 1; j <= m; ++j) t.rows[h][j] = base.rows[h][j];
            t.frequency[h] = base.frequency[h];
        }
        merge_choice c = choose_merges(t, m, 0.01, team);
        std::vector<std::uint64_t> result;
        for (int h = 1; h <= h_count; ++h) {
            result.push_back(static_cast<std::uint64_t>(c.merge_map[h]));
            result.push_back(std::bit_cast<std::uint64_t>(t.frequency[h]));
        }
        for (int k = 1; k <= c.merged_count; ++k) result.push_back(static_cast<std::uint64_t>(c.merged[k]));
        return std::make_pair(c.merged_count, result);
    };
    const auto alone = choose(nullptr);
    EXPECT_GT(alone.first, 100) << "most rare haplotypes should merge";
    for (const int threads : {2, 3, 7, 15}) {
        work_team team(threads);
        EXPECT_EQ(choose(&team), alone) << threads << " threads";
    }
}

// The choice of merges against the straightforward one (every rare
// haplotype's distances to all, their order by the index sort, the walk) on
// generated tables: rows near a few ancestors so that distances run from 0
// (repeated rows) to beyond the limit, frequencies from a few values so that
// the nearest common haplotypes tie, allele codes beyond a byte now and
// then; the same merges in the same order and the same frequencies, bit for
// bit, on no team and on a team of 4.
TEST(MergeRare, NearestCommonHaplotypesChooseAsTheDistanceOrderDoes) {
    std::mt19937 gen(2025);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
    int ties_met = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int h_count = 1 + pick(120), m = 1 + pick(trial % 10 == 0 ? 150 : 30);
        const bool wide = trial % 7 == 0;  // codes up to 300
        merge_table base;
        base.haplotype_count = h_count;
        base.rows = int_matrix(1, h_count, 1, m);
        base.frequency = dvector(1, h_count);
        std::vector<std::vector<int>> ancestors(static_cast<std::size_t>(1 + pick(3)), std::vector<int>(m));
        for (auto& a : ancestors)
            for (int& x : a) x = pick(wide ? 300 : 4);
        for (int h = 1; h <= h_count; ++h) {
            const auto& a = ancestors[static_cast<std::size_t>(pick(static_cast<int>(ancestors.size())))];
            const int changes = pick(4) == 0 ? 0 : pick(8);
            for (int j = 1; j <= m; ++j) base.rows[h][j] = a[static_cast<std::size_t>(j) - 1];
            for (int c = 0; c < changes; ++c) base.rows[h][1 + pick(m)] = pick(wide ? 300 : 4);
            base.frequency[h] = pick(5) == 0 ? (1 + pick(3)) / 100.0 : (1 + pick(4)) / 10000.0;
        }
        base.frequency[1 + pick(h_count)] = 0.05;  // one common at least
        const auto choose = [&](bool in_turn, work_team* team) {
            merge_table t;
            t.haplotype_count = h_count;
            t.rows = int_matrix(1, h_count, 1, m);
            t.frequency = dvector(1, h_count);
            for (int h = 1; h <= h_count; ++h) {
                for (int j = 1; j <= m; ++j) t.rows[h][j] = base.rows[h][j];
                t.frequency[h] = base.frequency[h];
            }
            const merge_choice c = in_turn ? choose_merges_in_turn(t, m, 0.01) : choose_merges(t, m, 0.01, team);
            std::vector<std::uint64_t> result;
            for (int h = 1; h <= h_count; ++h) {
                result.push_back(static_cast<std::uint64_t>(c.merge_map[h]));
                result.push_back(std::bit_cast<std::uint64_t>(t.frequency[h]));
            }
            for (int k = 1; k <= c.merged_count; ++k) result.push_back(static_cast<std::uint64_t>(c.merged[k]));
            return result;
        };
        const auto straight = choose(true, nullptr);
        EXPECT_EQ(choose(false, nullptr), straight) << trial;
        work_team team(4);
        EXPECT_EQ(choose(false, &team), straight) << trial;
        // Count the rare haplotypes whose nearest common ones tie in frequency.
        for (int r = 1; r <= h_count; ++r) {
            if (base.frequency[r] >= 0.01) continue;
            int best = merge_distance_limit + 1;
            std::vector<double> at_best;
            for (int k = 1; k <= h_count; ++k) {
                if (base.frequency[k] < 0.01) continue;
                const int d = int_vector_distance(base.rows[k], base.rows[r], m);
                if (d < best) best = d, at_best.clear();
                if (d == best) at_best.push_back(base.frequency[k]);
            }
            std::sort(at_best.begin(), at_best.end());
            ties_met += at_best.size() > 1 && at_best[at_best.size() - 1] == at_best[at_best.size() - 2];
        }
    }
    EXPECT_GT(ties_met, 100);
}

}  // namespace
}  // namespace hapshare
