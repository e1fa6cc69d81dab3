#include "sharing/sharing_test.h"

#include <gtest/gtest.h>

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
        random_state again;
        dvector q(1, 3);
        EXPECT_EQ(sharing_test(params, store, again, q), overall) << r.name << ": a second run";
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(q[i], p[i]);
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
        if (r.childless) store.child_count[1] = 0;
        random_state random;
        dvector p(1, 2);
        try {
            sharing_test(params, store, random, p);
            ADD_FAILURE() << r.name << ": no stop";
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.text, r.message) << r.name;
            EXPECT_EQ(stop.status, 1) << r.name;
        }
    }
}

}  // namespace
}  // namespace hapshare
