// The integer test of a draw's side of one half against the floating-point
// value of uniform_random: on the run's stream, on the states whose sums come
// closest to one half and to an integer, and through the tables, four-wide
// and portable, from any position in the stream.
#include "numeric/sign_draws.h"

#include <gtest/gtest.h>

#include <vector>

#include "numeric/uniform_random.h"
#include "numeric/work_team.h"

namespace hapshare {
namespace {

// The permutation test's comparison: a draw below 0.5 keeps a score.
bool float_at_least_half(random_state& state) { return !(uniform_random(state) < 0.5); }

TEST(SignDraws, IntegerTestMatchesTheFloatingPointDrawOnTheStream) {
    random_state state;
    long long differing = 0, upper = 0;
    constexpr long long draws = 20000000;
    for (long long n = 0; n < draws; ++n) {
        const bool want = float_at_least_half(state);
        upper += want;
        differing += draw_at_least_half(state.seed1, state.seed2, state.seed3) != want;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_NEAR(static_cast<double>(upper) / draws, 0.5, 0.001);
}

// The states whose exact sum N / D lies at a chosen residue t = N mod D,
// found part by part (N mod m1 = s1 m2 m3 mod m1 and so on): t next to D / 2
// and next to 0 or D put the fractional part within 1/D of one half or of an
// integer, where the floating-point sum is closest to going wrong.
long long inverse_mod(long long a, long long m) {
    long long result = 1, power = a % m;
    for (long long k = m - 2; k > 0; k >>= 1) {  // m is prime
        if (k & 1) result = result * power % m;
        power = power * power % m;
    }
    return result;
}

TEST(SignDraws, IntegerTestMatchesTheFloatingPointDrawNextToOneHalfAndToIntegers) {
    const long long m1 = 30269, m2 = 30307, m3 = 30323, d = m1 * m2 * m3;
    int checked = 0;
    for (long long offset = 0; offset < 40; ++offset)
        for (const long long t : {d / 2 - offset, d / 2 + 1 + offset, 1 + offset, d - 1 - offset}) {
            const int s1 = static_cast<int>(t % m1 * inverse_mod(m2 * m3 % m1, m1) % m1);
            const int s2 = static_cast<int>(t % m2 * inverse_mod(m1 * m3 % m2, m2) % m2);
            const int s3 = static_cast<int>(t % m3 * inverse_mod(m1 * m2 % m3, m3) % m3);
            const long long n = s1 * m2 * m3 + s2 * m1 * m3 + s3 * m1 * m2;
            ASSERT_EQ(n % d, t);
            const double x = s1 / 30269.0 + s2 / 30307.0 + s3 / 30323.0;  // as uniform_random forms it
            const bool float_upper = !(x - static_cast<int>(x) < 0.5);
            EXPECT_EQ(float_upper, 2 * t >= d) << t;
            EXPECT_EQ(draw_at_least_half(s1, s2, s3), 2 * t >= d) << t;
            ++checked;
        }
    EXPECT_EQ(checked, 160);
    EXPECT_FALSE(draw_at_least_half(0, 0, 0));
}

// Reads through the tables from cursors at many positions, in runs of odd
// and even lengths and across the tables' ends and the cycles' wrap, against
// the floating-point draws in order.
TEST(SignDraws, TablePairsMatchTheStreamFromAnyPosition) {
    for (const bool wide : {false, true}) {
        if (wide && !processor_has_avx2()) continue;
        const random_state start = advance_random_state(random_state{}, 5000);
        half_draw_tables tables = make_half_draw_tables(start);
        tables.wide = wide;
        EXPECT_EQ(tables.cycle[0], 30268);
        EXPECT_EQ(tables.cycle[1], 30306);
        EXPECT_EQ(tables.cycle[2], 30322);
        for (const long long first : {0LL, 2LL, 30000LL, 30266LL, 60610LL, 12345678LL}) {
            half_draw_cursor cursor = half_draw_cursor_after(tables, first);
            random_state state = advance_random_state(start, first);
            long long differing = 0;
            for (const int pair_count : {1, 3, 4, 5, 2047, 2048, 2049, 7000, 1}) {
                std::vector<unsigned char> pairs(static_cast<std::size_t>(pair_count) + 1, 0xff);
                draw_half_pairs(tables, cursor, pair_count, pairs.data());
                for (int q = 0; q < pair_count; ++q) {
                    const int father = float_at_least_half(state);
                    const int mother = float_at_least_half(state);
                    const int want = father + 2 * mother;
                    differing += pairs[static_cast<std::size_t>(q)] != want;
                }
                EXPECT_EQ(pairs[static_cast<std::size_t>(pair_count)], 0xff) << "wrote past the end";
            }
            EXPECT_EQ(differing, 0) << (wide ? "four-wide" : "portable") << " from draw " << first;
        }
    }
}

// The tables filled in spans on a team, each span from its own power of the
// multiplier, hold what stepping the states one by one gives, the repeated
// entries past each cycle included; a zero seed's part stays at 0.
TEST(SignDraws, TablesMadeOnATeamHoldEveryStateInOrder) {
    const random_state zero_part{30268, 0, 77};
    for (const random_state& start : {random_state{}, advance_random_state(random_state{}, 987654321), zero_part}) {
        for (const int threads : {1, 3, 15}) {
            work_team team(threads);
            const half_draw_tables tables = make_half_draw_tables(start, &team);
            const int seed[3] = {start.seed1, start.seed2, start.seed3};
            const int multiplier[3] = {171, 172, 170}, modulus[3] = {30269, 30307, 30323};
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(tables.cycle[p], seed[p] == 0 ? 1 : modulus[p] - 1);
                EXPECT_EQ(tables.part[p].size(), tables.cycle[p] + half_draw_run);
                int state = seed[p], differing = 0;
                for (int n = 0; n < tables.part[p].size(); ++n) {
                    state = multiplier[p] * state % modulus[p];
                    differing += tables.part[p][n] != state_fraction(state, modulus[p]);
                }
                EXPECT_EQ(differing, 0) << "part " << p << " on " << threads << " threads";
            }
        }
    }
}

}  // namespace
}  // namespace hapshare
