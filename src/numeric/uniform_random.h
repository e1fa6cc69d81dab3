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

}  // namespace hapshare
