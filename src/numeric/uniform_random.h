#pragma once
// Wichmann-Hill generator (AS 183). Its state belongs to the run and is passed
// to the only consumer, the permutation test.
namespace hapshare {

struct random_state {
    int seed1 = 13;
    int seed2 = 11;
    int seed3 = 3;
};

// Returns u in [0, 1) and advances the state.
double uniform_random(random_state& state);

// values[0..count-1] = the next count values of uniform_random, to the bit,
// leaving the same state; several seeds are stepped at once instead of one
// after the other.
void uniform_random_fill(random_state& state, double* values, int count);

// The state `steps` draws later, as `steps` calls of uniform_random would leave
// it (steps >= 0): each part's seed times its multiplier to the power `steps`,
// modulo its prime, the power found by repeated squaring.
random_state advance_random_state(random_state state, long long steps);

}  // namespace hapshare
