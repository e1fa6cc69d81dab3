// Joining segments: joined numbering, first-use renumbering, rebuilt rows and
// the final frequencies.
#include "haplo/ligation.h"

#include <gtest/gtest.h>

#include "haplo/haplo_test_support.h"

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

}  // namespace
}  // namespace hapshare
