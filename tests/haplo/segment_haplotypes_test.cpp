// The segment's haplotype list: first use over families, groups and members,
// and the last check of the groups against the parents.
#include "haplo/segment_haplotypes.h"

#include <gtest/gtest.h>

#include "haplo/haplo_test_support.h"
#include "haplo/segment_configurations.h"

namespace hapshare {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(SegmentHaplotypes, ListedInOrderOfFirstUse) {
    struct list_case {
        const char* name;
        family_group_lists groups;
        std::vector<int> list;
        family_group_lists renumbered;
    };
    const std::vector<list_case> cases = {
        {"four different members", {{}, {{5, 9, 2, 7}}}, {5, 9, 2, 7}, {{}, {{1, 2, 3, 4}}}},
        {"one haplotype throughout", {{}, {{3, 3, 3, 3}}}, {3}, {{}, {{1, 1, 1, 1}}}},
        {"shared by two families: listed where family 1 first used it",
         {{}, {{5, 6, 7, 8}}, {{9, 7, 9, 7}, {6, 5, 9, 9}}},
         {5, 6, 7, 8, 9},
         {{}, {{1, 2, 3, 4}}, {{5, 3, 5, 3}, {2, 1, 5, 5}}}},
    };
    for (const list_case& c : cases) {
        family_group_lists groups = c.groups;
        EXPECT_EQ(renumber_by_first_use(groups), c.list) << c.name;
        EXPECT_EQ(groups, c.renumbered) << c.name;
    }
}

TEST(SegmentHaplotypes, ReportsGroupsThatDisagreeWithAParent) {
    // Father (0, 1), mother (0, 0) at one biallelic marker.
    auto run = testing::make_run({2}, {"1 0 0 1", "1 0 0 0", "1 1 0 1"});
    order_genotypes(run.store, 1);
    const segment_view segment(run.store, {1, 0, 1}, run.params.allele_count);
    // Group 1 fits; group 2 gives the father (0, 0) and the mother (1, 0).
    family_group_lists groups = {{}, {{1, 0, 0, 0}, {0, 0, 1, 0}}};
    CaptureStdout();
    const std::vector<int> codes = list_segment_haplotypes(segment, groups);
    EXPECT_EQ(GetCapturedStdout(), "error in 1th ffamily 2th com\nerror in 1th mfamily 2th com\n");
    EXPECT_EQ(codes, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace hapshare
