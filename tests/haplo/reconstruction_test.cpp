// What the reconstruction leaves in the family store.
#include "haplo/reconstruction.h"

#include <gtest/gtest.h>

#include "haplo/haplo_test_support.h"
#include "test_support.h"

namespace hapshare {
namespace {

std::vector<int> row(ranged_view<const int> r, int m) {
    std::vector<int> out;
    for (int j = 1; j <= m; ++j) out.push_back(r[j]);
    return out;
}

TEST(Reconstruction, PhasedHaplotypesReplaceTheGenotypes) {
    // The family of the end-to-end run with an untyped and a half-typed allele:
    // haplotypes 1 = (0,0), 2 = (1,0), 3 = (0,1); the heavier group is
    // father 1/2, mother 3/1.
    auto run = testing::make_run({2, 2}, {"1 0 1 -1 0 0", "1 0 0 0 -1 -1", "1 1.5 0 0 1 0", "1 2.5 1 0 0 -1"}, 2);
    ::testing::internal::CaptureStdout();
    const reconstruction_result result = reconstruct_haplotypes(run.params, run.store);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result.haplotype_count, 3);
    EXPECT_EQ(result.report.substr(0, 28), "No. of total haplotypes:\n 3\n");
    const family_store& s = run.store;
    EXPECT_EQ(row(s.father_a[1], 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(row(s.father_b[1], 2), (std::vector<int>{1, 0}));
    EXPECT_EQ(row(s.mother_a[1], 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(row(s.mother_b[1], 2), (std::vector<int>{0, 0}));
    // Child 1 (0,0),(0,1): father_a with mother_a. Child 2 (0,1),(-1,0):
    // father_b with mother_a, its untyped allele filled in.
    EXPECT_EQ(row(s.child_a[1][1], 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(row(s.child_b[1][1], 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(row(s.child_a[1][2], 2), (std::vector<int>{1, 0}));
    EXPECT_EQ(row(s.child_b[1][2], 2), (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace hapshare
