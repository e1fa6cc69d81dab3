#include "numeric/uniform_random.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hapshare
