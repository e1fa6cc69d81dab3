/*
 * Runs the whole association test on small families and checks its p-values, its two tails and its
 * refusals. One test compares with p-values counted by hand, one uses the symmetry between traits
 * and their negatives, and one feeds in bad input and expects a run_stop. The replicates depend on
 * the random_state passed in, so runs that are to be compared each start from a fresh one.
 * Changing the number or the order of the draws would break the hand-counted values but not the
 * symmetry.
 */
#include "sharing/sharing_test.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "sharing_fixture.h"

namespace hapshare {
namespace {

using testing::family_spec;
using testing::make_store;
using testing::make_test_parameters;

// The hand-computed families of the family-score test (scores at markers 0, 1,
// 3 of 1, 2.5, 2 and 2, -3, 2), with four replicates. The first 16 draws keep
// the fathers' signs as (+,+), (-,+), (+,+), (-,-) and the mothers' as (+,-),
// (-,-), (-,+), (+,-); p-values counted by hand from those.
TEST(SharingTest, HandCountedPvalues) {
    struct row {
        const char* name;
        std::vector<family_spec> families;
        std::vector<double> want;  // markers 1..3, then overall
    };
    // At marker 1 the observed sum for the father is 1 + 2 = 3, and the four sign pairs give 3, 1,
    // 3 and -3. None is larger and two are equal; each tie counts one half, so p = 1 / 4. At
    // marker 2 the observed -0.5 meets -0.5, -5.5, -0.5 and 0.5: one larger and two ties give 2 /
    // 4.
    const std::vector<row> rows = {
        {"father carries",
         {{"000", "111", "000", "000", {{"000", "000", 2}, {"111", "000", 1}}},
          {"011", "001", "110", "110", {{"001", "110", -1}}}},
         {0.25, 0.5, 0.25, 0.25}},
        {"mother carries",
         {{"000", "000", "000", "111", {{"000", "000", 2}, {"000", "111", 1}}},
          {"110", "110", "011", "001", {{"110", "001", -1}}}},
         {0, 0.75, 0, 0}},
    };
    for (const row& r : rows) {
        const run_parameters params = make_test_parameters({0, 1, 3}, 4);
        const family_store store = make_store(r.families);
        random_state random;
        dvector p(1, 3);
        const double overall = sharing_test(params, store, random, p);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(p[i], r.want[static_cast<std::size_t>(i - 1)]) << r.name << " marker " << i;
        EXPECT_EQ(overall, r.want[3]) << r.name;
        // A new state must repeat the same draws, so the second run has to agree to the last bit.
        random_state again;
        dvector q(1, 3);
        EXPECT_EQ(sharing_test(params, store, again, q), overall) << r.name << ": a second run";
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(q[i], p[i]);
    }
}

// Negating every trait negates every family score, so every statistic, the
// observed and the replicates' alike, changes sign exactly: the two tails swap,
// marker by marker and overall (maxima become minima), with either method.
TEST(SharingTest, NegatedTraitsSwapTheTails) {
    std::mt19937 gen(7);
    const int markers = 6, replicates = 300;
    auto haplotype = [&] {
        std::string h;
        for (int i = 0; i < markers; ++i) h += gen() % 3 == 0 ? '1' : '0';
        return h;
    };
    std::normal_distribution<double> noise(0, 1);
    std::vector<family_spec> families;
    for (int f = 0; f < 25; ++f) {
        // Braced lists evaluate from left to right, here and for the children below, which keeps
        // the order of the draws from gen fixed.
        family_spec family{haplotype(), haplotype(), haplotype(), haplotype(), {}};
        for (int c = 0, n = 1 + static_cast<int>(gen() % 3); c < n; ++c)
            family.children.push_back({gen() % 2 ? family.father_a : family.father_b,
                                       gen() % 2 ? family.mother_a : family.mother_b, noise(gen)});
        families.push_back(family);
    }
    std::vector<family_spec> negated = families;
    for (family_spec& family : negated)
        for (auto& child : family.children) child.trait = -child.trait;
    const run_parameters params = make_test_parameters({0, 0.4, 0.5, 1.5, 1.5, 3}, replicates);
    for (const sharing_method method : {sharing_method::fast, sharing_method::straightforward}) {
        // Both runs begin with equal states and so flip the same signs; otherwise the tails could
        // not match exactly.
        random_state random, again;
        dvector upper(1, markers), negated_upper(1, markers);
        lower_tail lower = make_lower_tail(markers), negated_lower = make_lower_tail(markers);
        const double overall = sharing_test(params, make_store(families), random, upper, method, nullptr, &lower);
        const double negated_overall =
            sharing_test(params, make_store(negated), again, negated_upper, method, nullptr, &negated_lower);
        // P-values that were all 0 or 1 would swap without testing much, so at least one must lie
        // well between.
        int strictly_inside = 0;
        for (int i = 1; i <= markers; ++i) {
            EXPECT_EQ(negated_lower.statistic[i], -lower.statistic[i]) << "marker " << i;
            EXPECT_EQ(negated_upper[i], lower.marker_pvalue[i]) << "marker " << i;
            EXPECT_EQ(negated_lower.marker_pvalue[i], upper[i]) << "marker " << i;
            strictly_inside += upper[i] > 0.05 && upper[i] < 0.95;
        }
        EXPECT_EQ(negated_overall, lower.overall_pvalue);
        EXPECT_EQ(negated_lower.overall_pvalue, overall);
        // Maxima and minima over the markers come from different statistics, so the overall tails
        // need not add up to 1 as complementary tails would.
        EXPECT_NE(overall, 1 - lower.overall_pvalue) << "the overall tails come from maxima and minima";
        EXPECT_GT(strictly_inside, 0) << "a fixture whose p-values say something";
    }
}

TEST(SharingTest, RefusesInputTheReaderWouldHaveRefused) {
    const std::vector<family_spec> families = {{"00", "11", "00", "11", {{"00", "11", 1}}}};
    struct row {
        const char* name;
        int replicates;
        bool childless;
        std::string message;
    };
    const std::vector<row> rows = {
        {"no replicates", 0, false, "internal error in the sharing test: replicate_count is 0, the test needs at least 1\n"},
        {"childless family", 5, true, "internal error in the sharing test: family 1 of ped.txt has no children\n"},
    };
    for (const row& r : rows) {
        const run_parameters params = make_test_parameters({0, 1}, r.replicates);
        family_store store = make_store(families);
        // Emptied only after make_store, so the arrays keep their room for one child and the count
        // alone is wrong.
        if (r.childless) store.child_count[1] = 0;
        random_state random;
        dvector p(1, 2);
        try {
            sharing_test(params, store, random, p);
            // Reached only when sharing_test returns normally; the failure is recorded and the
            // next row still runs.
            ADD_FAILURE() << r.name << ": no stop";
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.text, r.message) << r.name;
            EXPECT_EQ(stop.status, 1) << r.name;
        }
    }
}

}  // namespace
}  // namespace hapshare
