// Joining segments: joined numbering, first-use renumbering, rebuilt rows and
// the final frequencies.
#include "haplo/ligation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "haplo/haplo_test_support.h"
#include "io/memory_text.h"
#include "numeric/work_team.h"

namespace hapshare {
namespace {

std::vector<std::vector<int>> rows_of(const final_haplotypes& h, int m) {
    std::vector<std::vector<int>> rows;
    for (int i = 1; i <= h.rows.row_hi(); ++i) {
        rows.emplace_back();
        for (int j = 1; j <= m; ++j) rows.back().push_back(h.rows[i][j]);
    }
    return rows;
}

std::vector<double> frequencies_of(const final_haplotypes& h) {
    std::vector<double> f;
    for (int i = 1; i <= h.frequency.hi(); ++i) f.push_back(h.frequency[i]);
    return f;
}

TEST(Ligation, TwoSegmentsJoinLikeWithLike) {
    // One biallelic marker per segment. Segment 1 lists alleles 0, 1; segment 2
    // lists 1, 0. Joined index r + (s - 1) x 2:
    //   family 1: (1,2,1,2) with (1,2,2,1) -> (1, 4, 3, 2)
    //   family 2: (1,1,2,2) with (2,2,1,1) -> (3, 3, 2, 2)
    // One candidate each: frequencies are membership counts / 8, joined
    // 1..4 -> 1/8, 3/8, 3/8, 1/8; the new list in first use is 1, 4, 3, 2.
    const std::vector<segment_span> spans = {{}, {1, 0, 1}, {2, 1, 1}};
    std::vector<segment_result> results(3);
    results[1] = {{0, 1}, {{}, {{1, 2, 1, 2}}, {{1, 1, 2, 2}}}};
    results[2] = {{1, 0}, {{}, {{1, 2, 2, 1}}, {{2, 2, 1, 1}}}};
    int_vector alleles(1, 2);
    alleles[1] = alleles[2] = 2;
    const final_haplotypes h = ligate_segments(results, spans, alleles, 2);
    EXPECT_EQ(rows_of(h, 2), (std::vector<std::vector<int>>{{0, 1}, {1, 0}, {0, 0}, {1, 1}}));
    EXPECT_EQ(frequencies_of(h), (std::vector<double>{0.125, 0.125, 0.375, 0.375}));
    EXPECT_EQ(h.groups, (family_group_lists{{}, {{1, 2, 3, 4}}, {{3, 3, 4, 4}}}));
}

TEST(Ligation, PrunedJoinsLeaveTheListAndFrequenciesAreNormalised) {
    // Family 1 is ambiguous in segment 2 between (1,1,1,1) and (2,2,2,2);
    // families 2 and 3 carry joined haplotype 1 eight times, which drives the
    // share of family 1's second candidate below 1/100. Joined haplotype 2
    // then appears in no kept group and is not listed.
    const std::vector<segment_span> spans = {{}, {1, 0, 1}, {2, 1, 1}};
    std::vector<segment_result> results(3);
    results[1] = {{0}, {{}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}}};
    results[2] = {{0, 1}, {{}, {{1, 1, 1, 1}, {2, 2, 2, 2}}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}}};
    int_vector alleles(1, 2);
    alleles[1] = alleles[2] = 2;
    const final_haplotypes h = ligate_segments(results, spans, alleles, 2);
    EXPECT_EQ(rows_of(h, 2), (std::vector<std::vector<int>>{{0, 0}}));
    EXPECT_EQ(frequencies_of(h), (std::vector<double>{1.0}));
    EXPECT_EQ(h.groups, (family_group_lists{{}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}, {{1, 1, 1, 1}}}));
}

// Many families over several segments, each family with a few kept groups
// drawn from a small pool of a segment's haplotypes (now and then one family
// with many, so that the keep rule's fallback is met): the joins give the
// same rows, frequencies, groups and console lines on a team as on the
// calling thread, whether their per-family work and EM are shared out or not.
TEST(Ligation, TheSameJoinsOnATeam) {
    std::mt19937 gen(17);
    struct shape {
        int families, segments, markers_per_segment, most_groups;
    };
    for (const shape& sh : {shape{40, 3, 2, 3}, shape{3000, 4, 2, 4}, shape{2500, 6, 3, 6}, shape{800, 5, 1, 2}}) {
        std::vector<segment_span> spans(1);
        std::vector<segment_result> results(static_cast<std::size_t>(sh.segments) + 1);
        const int m = sh.segments * sh.markers_per_segment;
        int_vector alleles(1, m);
        for (int j = 1; j <= m; ++j) alleles[j] = 2;
        const int codes = 1 << sh.markers_per_segment;
        for (int s = 1; s <= sh.segments; ++s) {
            spans.push_back({s, (s - 1) * sh.markers_per_segment, sh.markers_per_segment});
            segment_result& r = results[static_cast<std::size_t>(s)];
            for (int c = codes - 1; c >= 0; --c) r.haplotype_code.push_back(c);
            r.groups.resize(static_cast<std::size_t>(sh.families) + 1);
            std::uniform_int_distribution<int> member(1, codes), count(1, sh.most_groups), rare(0, 99);
            for (int f = 1; f <= sh.families; ++f) {
                const int n = rare(gen) == 0 ? 12 : count(gen);
                for (int g = 0; g < n; ++g)
                    r.groups[static_cast<std::size_t>(f)].push_back({member(gen), member(gen), member(gen), member(gen)});
            }
        }
        std::string one_console;
        final_haplotypes one;
        one_console = printed_text([&](std::FILE* console) {
            one = ligate_segments(results, spans, alleles, m, nullptr, console, nullptr);
        });
        ASSERT_GT(one.frequency.hi(), 0);
        for (const int threads : {2, 3, 7}) {
            work_team team(threads);
            final_haplotypes many;
            const std::string console = printed_text([&](std::FILE* lines) {
                many = ligate_segments(results, spans, alleles, m, nullptr, lines, &team);
            });
            EXPECT_EQ(console, one_console) << sh.families << " families, " << threads << " threads";
            EXPECT_EQ(rows_of(many, m), rows_of(one, m)) << sh.families << " families, " << threads << " threads";
            EXPECT_EQ(frequencies_of(many), frequencies_of(one)) << sh.families << " families, " << threads << " threads";
            EXPECT_EQ(many.groups, one.groups) << sh.families << " families, " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace hapshare
