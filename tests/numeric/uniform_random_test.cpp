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


random_state stepped(random_state state, long long steps) {
    for (long long k = 0; k < steps; ++k) (void)uniform_random(state);
    return state;
}

bool same_state(const random_state& a, const random_state& b) {
    return a.seed1 == b.seed1 && a.seed2 == b.seed2 && a.seed3 == b.seed3;
}

// The jump against stepping one draw at a time: nothing, one and two steps,
// lengths around and past each part's cycle (30268, 30306, 30322 states) and
// a long run, from the run's seeds and from states deep in the stream.
TEST(UniformRandom, AdvanceMatchesSteppingOneByOne) {
    const random_state later = stepped(random_state{}, 123457);
    for (const random_state& start : {random_state{}, later, random_state{30268, 1, 30322}})
        for (const long long steps : {0LL, 1LL, 2LL, 3LL, 7LL, 30267LL, 30268LL, 30269LL, 30306LL, 30322LL, 30323LL,
                                      60645LL, 1000003LL}) {
            const random_state want = stepped(start, steps);
            const random_state got = advance_random_state(start, steps);
            EXPECT_TRUE(same_state(got, want)) << steps << " steps from " << start.seed1 << " " << start.seed2 << " "
                                               << start.seed3 << ": " << got.seed1 << " " << got.seed2 << " "
                                               << got.seed3 << " instead of " << want.seed1 << " " << want.seed2
                                               << " " << want.seed3;
        }
}

// Beyond stepping's reach: jumps compose, and the whole stream's period
// (the least common multiple of the three cycles) brings every state back.
TEST(UniformRandom, AdvanceComposesAndHasTheGeneratorsPeriod) {
    const long long period = 6953607871644LL;  // lcm(30268, 30306, 30322)
    const random_state start = stepped(random_state{}, 999);
    EXPECT_TRUE(same_state(advance_random_state(start, period), start));
    EXPECT_FALSE(same_state(advance_random_state(start, period / 2), start));
    EXPECT_TRUE(same_state(advance_random_state(start, 3 * period + 5), stepped(start, 5)));
    const long long a = 4000LL * 100000 - 3, b = (1LL << 40) + 12345;
    EXPECT_TRUE(same_state(advance_random_state(advance_random_state(start, a), b), advance_random_state(start, a + b)));
    EXPECT_TRUE(same_state(advance_random_state(stepped(start, 77), a), stepped(advance_random_state(start, a), 77)));
}

}  // namespace
}  // namespace hapshare
