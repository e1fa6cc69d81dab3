#include "numeric/uniform_random.h"

namespace hapshare {

double uniform_random(random_state& state) {
    state.seed1 = (171 * state.seed1) % 30269;
    state.seed2 = (172 * state.seed2) % 30307;
    state.seed3 = (170 * state.seed3) % 30323;
    const double x = state.seed1 / 30269.0 + state.seed2 / 30307.0 + state.seed3 / 30323.0;
    return x - static_cast<int>(x);
}

namespace {

constexpr int lanes = 8;

// 171^(j+1) mod 30269 and the like for j = 0..lanes-1: seed j+1 steps ahead is
// that power times the seed, modulo the prime. Products stay below 30323^2,
// within a 32-bit int.
struct step_powers {
    int first[lanes], second[lanes], third[lanes];
};

constexpr step_powers make_step_powers() {
    step_powers p{};
    int a = 1, b = 1, c = 1;
    for (int j = 0; j < lanes; ++j) {
        a = (171 * a) % 30269;
        b = (172 * b) % 30307;
        c = (170 * c) % 30323;
        p.first[j] = a;
        p.second[j] = b;
        p.third[j] = c;
    }
    return p;
}

constexpr step_powers powers = make_step_powers();

}  // namespace

void uniform_random_fill(random_state& state, double* values, int count) {
    int n = 0;
    for (; n + lanes <= count; n += lanes) {
        int a[lanes], b[lanes], c[lanes];
        for (int j = 0; j < lanes; ++j) {
            a[j] = powers.first[j] * state.seed1 % 30269;
            b[j] = powers.second[j] * state.seed2 % 30307;
            c[j] = powers.third[j] * state.seed3 % 30323;
        }
        for (int j = 0; j < lanes; ++j) {
            const double x = a[j] / 30269.0 + b[j] / 30307.0 + c[j] / 30323.0;
            values[n + j] = x - static_cast<int>(x);
        }
        state.seed1 = a[lanes - 1];
        state.seed2 = b[lanes - 1];
        state.seed3 = c[lanes - 1];
    }
    for (; n < count; ++n) values[n] = uniform_random(state);
}

namespace {

// multiplier^steps * seed mod modulus; every product of two numbers below the
// modulus fits in 64 bits.
int advance_part(int seed, long long multiplier, long long modulus, long long steps) {
    long long result = 1, power = multiplier % modulus;
    for (long long k = steps; k > 0; k >>= 1) {
        if (k & 1) result = result * power % modulus;
        power = power * power % modulus;
    }
    return static_cast<int>(result * (seed % modulus) % modulus);
}

}  // namespace

random_state advance_random_state(random_state state, long long steps) {
    if (steps <= 0) return state;
    return {advance_part(state.seed1, 171, 30269, steps), advance_part(state.seed2, 172, 30307, steps),
            advance_part(state.seed3, 170, 30323, steps)};
}

}  // namespace hapshare
