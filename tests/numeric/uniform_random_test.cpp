#include "numeric/uniform_random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace hapshare {
namespace {

TEST(UniformRandom, FirstValueAfterSeedingAndRange) {
    random_state state;
    const double first = uniform_random(state);
    EXPECT_NEAR(first, 0.152688, 5e-7);
    EXPECT_EQ(first, 2223 / 30269.0 + 1892 / 30307.0 + 510 / 30323.0);  // already below 1
    random_state again;
    EXPECT_EQ(uniform_random(again), first);
    for (int i = 0; i < 200000; ++i) {
        const double u = uniform_random(state);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

// The filled values are the generator's own, one by one, for lengths around
// the width it steps at once, and the state ends where the calls leave it.
TEST(UniformRandom, FillGivesTheSameValuesAndState) {
    random_state filled, called;
    for (int i = 0; i < 1000; ++i) (void)uniform_random(filled), (void)uniform_random(called);
    for (const int count : {0, 1, 7, 8, 9, 16, 17, 1000, 30269}) {
        std::vector<double> values(static_cast<std::size_t>(count) + 1, -1.0);
        uniform_random_fill(filled, values.data(), count);
        int differing = 0;
        for (int n = 0; n < count; ++n)
            differing += std::bit_cast<std::uint64_t>(values[static_cast<std::size_t>(n)]) !=
                         std::bit_cast<std::uint64_t>(uniform_random(called));
        EXPECT_EQ(differing, 0) << count;
        EXPECT_EQ(values[static_cast<std::size_t>(count)], -1.0) << count << ": wrote past the end";
        EXPECT_EQ(filled.seed1, called.seed1) << count;
        EXPECT_EQ(filled.seed2, called.seed2) << count;
        EXPECT_EQ(filled.seed3, called.seed3) << count;
    }
}

}  // namespace
}  // namespace hapshare
