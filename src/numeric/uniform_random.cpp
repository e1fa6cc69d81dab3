#include "numeric/uniform_random.h"

namespace hapshare {

double uniform_random(random_state& state) {
    state.seed1 = (171 * state.seed1) % 30269;
    state.seed2 = (172 * state.seed2) % 30307;
    state.seed3 = (170 * state.seed3) % 30323;
    const double x = state.seed1 / 30269.0 + state.seed2 / 30307.0 + state.seed3 / 30323.0;
    return x - static_cast<int>(x);
}

}  // namespace hapshare
