#include "numeric/sign_draws.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hapshare {

// Why the integer test gives the floating-point test's answer for every state.
//
// Let s1, s2, s3 be the states after a step (0 <= s_i < m_i, with m1 = 30269,
// m2 = 30307, m3 = 30323, three primes) and D = m1 m2 m3 = 27817185604309,
// which is odd. The exact sum is x = s1/m1 + s2/m2 + s3/m3 = N/D with
// N = s1 m2 m3 + s2 m1 m3 + s3 m1 m2, and its fractional part is (N mod D)/D.
//
// 1. x is far from one half and from every integer. N mod m1 = s1 m2 m3 mod
//    m1, which is 0 only for s1 = 0 (m1 is a prime that divides neither m2
//    nor m3); so N mod D = 0 only when all three states are 0, where x = 0
//    and both tests below say "below one half". Otherwise the fractional part
//    is at least 1/D from 0 and from 1, and |2 (N mod D) - D| is an odd
//    integer, so it lies at least 1/(2D) (about 1.8e-14) from one half.
//
// 2. uniform_random is within 2^-50 of the fractional part. Each quotient
//    s_i / m_i lies in [0, 1) and is rounded by at most 2^-54; the first sum
//    (below 2) by at most 2^-53, the second (below 3) by at most 2^-52: the
//    computed sum is within 3 * 2^-54 + 2^-53 + 2^-52 < 2^-50 (about 8.9e-16)
//    of x. That is less than x's distance to any integer, so truncation gives
//    x's integer part n, and the computed sum minus n is exact (n is 0, or 1
//    or 2 with the sum in [n, n + 1), within a factor 2 of n). So the draw
//    differs from x's fractional part by less than 2^-50 < 1/(2D), and lies
//    on the same side of one half: draw >= 0.5 exactly when 2 (N mod D) >= D.
//
// 3. The fixed-point sum decides the same. With F_i = floor(2^64 s_i / m_i),
//    2^64 x = F_1 + F_2 + F_3 + e with 0 <= e < 3. Modulo 2^64, the sum of
//    the F_i is 2^64 frac(x) - e: 2^64 frac(x) is at least 2^64/D (about
//    6.6e5) from 0 and from 2^64, so subtracting e < 3 wraps around neither,
//    and it is at least 2^63/D (about 3.3e5) from 2^63, so the top bit of the
//    sum is set exactly when frac(x) >= 1/2.
//
// Hence draw >= 0.5 if and only if the top bit of F_1 + F_2 + F_3 (mod 2^64)
// is set. The tests check it on many draws of the run's stream and on the
// states whose sums lie closest to one half and to an integer.

namespace {

// floor(2^64 s / m) = s q + floor(s r / m) with 2^64 = q m + r (0 < r < m, m
// odd), every term within 64 bits: seed * r < m^2.
inline std::uint64_t fraction_of(std::uint64_t seed, std::uint64_t m) {
    const std::uint64_t q = ~std::uint64_t{0} / m;  // m does not divide 2^64
    const std::uint64_t r = std::uint64_t{0} - q * m;
    return seed * q + seed * r / m;
}

}  // namespace

std::uint64_t state_fraction(int seed, int modulus) {
    return fraction_of(static_cast<std::uint64_t>(seed), static_cast<std::uint64_t>(modulus));
}

bool draw_at_least_half(int seed1, int seed2, int seed3) {
    return ((state_fraction(seed1, 30269) + state_fraction(seed2, 30307) + state_fraction(seed3, 30323)) >> 63) != 0;
}

namespace {

constexpr int multiplier[3] = {171, 172, 170};
constexpr int modulus[3] = {30269, 30307, 30323};

// Steps of part p until its state comes back.
constexpr int cycle_length(int p, int seed) {
    const int first = multiplier[p] * seed % modulus[p];
    int n = 1;
    for (int s = multiplier[p] * first % modulus[p]; s != first; s = multiplier[p] * s % modulus[p]) ++n;
    return n;
}
// Each multiplier generates every nonzero residue of its prime, so every
// nonzero seed lies on one cycle of modulus - 1 states.
static_assert(cycle_length(0, 1) == 30268 && cycle_length(1, 1) == 30306 && cycle_length(2, 1) == 30322);

constexpr int power_mod(int a, int k, int m) {
    long long r = 1;
    for (int i = 0; i < k; ++i) r = r * a % m;
    return static_cast<int>(r);
}

// The states of part p from the one after `seed` once round the cycle (p a
// constant, so that the divisions become multiplications), four interleaved
// chains stepping four states at a time.
template <int p>
void fill_part(int seed, half_draw_tables& t) {
    constexpr int m = modulus[p], a = multiplier[p], a4 = power_mod(multiplier[p], 4, modulus[p]);
    const int first = a * seed % m;
    const int cycle = first == 0 ? 1 : m - 1;
    index_vector<std::uint64_t>& table = t.part[p];
    table = index_vector<std::uint64_t>(0, cycle + half_draw_run - 1);
    int s[4] = {first, a * first % m, 0, 0};
    s[2] = a * s[1] % m;
    s[3] = a * s[2] % m;
    for (int n = 0; n < cycle; n += 4)
        for (int k = 0; k < 4; ++k) {
            if (n + k < cycle) table[n + k] = fraction_of(static_cast<std::uint64_t>(s[k]), m);
            s[k] = a4 * s[k] % m;
        }
    t.cycle[p] = cycle;
    for (int n = 0; n < half_draw_run; ++n)
        table[cycle + n] = table[n % cycle];
}

void portable_pairs(const std::uint64_t* a, const std::uint64_t* b, const std::uint64_t* c, int pair_count,
                    unsigned char* pairs) {
    for (int q = 0; q < pair_count; ++q) {
        const int n = 2 * q;
        const unsigned first = static_cast<unsigned>((a[n] + b[n] + c[n]) >> 63);
        const unsigned second = static_cast<unsigned>((a[n + 1] + b[n + 1] + c[n + 1]) >> 63);
        pairs[q] = static_cast<unsigned char>(first | second << 1);
    }
}

#if defined(__x86_64__)
// Four draws per step: the sums' top bits are the sign bits movemask gathers,
// draw 1 in bit 0.
[[gnu::target("avx2")]] void wide_pairs(const std::uint64_t* a, const std::uint64_t* b, const std::uint64_t* c,
                                         int pair_count, unsigned char* pairs) {
    int q = 0;
    for (; q + 4 <= pair_count; q += 4) {
        const int n = 2 * q;
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + n));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + n + 4));
        low = _mm256_add_epi64(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + n)));
        high = _mm256_add_epi64(high, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + n + 4)));
        low = _mm256_add_epi64(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + n)));
        high = _mm256_add_epi64(high, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + n + 4)));
        const unsigned bits = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(low))) |
                              static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(high))) << 4;
        pairs[q] = static_cast<unsigned char>(bits & 3);
        pairs[q + 1] = static_cast<unsigned char>((bits >> 2) & 3);
        pairs[q + 2] = static_cast<unsigned char>((bits >> 4) & 3);
        pairs[q + 3] = static_cast<unsigned char>(bits >> 6);
    }
    portable_pairs(a + 2 * q, b + 2 * q, c + 2 * q, pair_count - q, pairs + q);
}
#endif

}  // namespace

half_draw_tables make_half_draw_tables(const random_state& start, work_team* team) {
    half_draw_tables t;
    for_each_item(team, 0, 2, 1, [&](int p, int) {
        if (p == 0) fill_part<0>(start.seed1, t);
        if (p == 1) fill_part<1>(start.seed2, t);
        if (p == 2) fill_part<2>(start.seed3, t);
    });
    t.wide = processor_has_avx2();
    return t;
}

half_draw_cursor half_draw_cursor_after(const half_draw_tables& tables, long long draws) {
    half_draw_cursor cursor;
    advance_half_draw_cursor(tables, cursor, draws);
    return cursor;
}

void advance_half_draw_cursor(const half_draw_tables& tables, half_draw_cursor& cursor, long long draws) {
    for (int p = 0; p < 3; ++p) cursor.at[p] = static_cast<int>((cursor.at[p] + draws % tables.cycle[p]) % tables.cycle[p]);
}

void draw_half_pairs(const half_draw_tables& tables, half_draw_cursor& cursor, int pair_count, unsigned char* pairs) {
    constexpr int run_pairs = half_draw_run / 2;
    while (pair_count > 0) {
        const int count = pair_count < run_pairs ? pair_count : run_pairs;
        const std::uint64_t* a = tables.part[0].data() + cursor.at[0];
        const std::uint64_t* b = tables.part[1].data() + cursor.at[1];
        const std::uint64_t* c = tables.part[2].data() + cursor.at[2];
#if defined(__x86_64__)
        if (tables.wide)
            wide_pairs(a, b, c, count, pairs);
        else
#endif
            portable_pairs(a, b, c, count, pairs);
        // A nonzero seed's cycle is longer than any run, so one subtraction
        // wraps it; a zero seed's cycle holds one state.
        for (int p = 0; p < 3; ++p) {
            const int at = cursor.at[p] + 2 * count, cycle = tables.cycle[p];
            cursor.at[p] = cycle > half_draw_run ? (at >= cycle ? at - cycle : at) : at % cycle;
        }
        pairs += count;
        pair_count -= count;
    }
}

}  // namespace hapshare
