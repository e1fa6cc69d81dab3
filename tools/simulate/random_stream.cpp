#include "simulate/random_stream.h"

#include <cmath>

namespace hapshare::simulate {

random_stream make_stream(std::uint64_t seed, stream_kind kind) {
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(kind)};
    return random_stream{std::mt19937_64(sequence)};
}

double uniform01(random_stream& r) { return static_cast<double>(r.engine() >> 11) * 0x1.0p-53; }

int uniform_index(random_stream& r, int n) { return static_cast<int>(r.engine() % static_cast<std::uint64_t>(n)); }

double normal_deviate(random_stream& r) {
    for (;;) {
        const double u = 2 * uniform01(r) - 1;
        const double v = 2 * uniform01(r) - 1;
        const double s = u * u + v * v;
        if (s > 0 && s < 1) return u * std::sqrt(-2 * portable_log(s) / s);  // sqrt is exact-rounded
    }
}

double exponential_deviate(random_stream& r) { return -portable_log(1 - uniform01(r)); }

double portable_log(double x) {
    // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); then log m = 2 atanh(t),
    // t = (m - 1) / (m + 1), |t| < 0.1716, summed as an odd series in t whose
    // terms past t^21 lie below 1e-17 of the sum.
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < 0x1.6a09e667f3bcdp-1) {  // sqrt(1/2)
        m *= 2;
        --e;
    }
    const double t = (m - 1) / (m + 1);
    const double t2 = t * t;
    double series = 1.0 / 21;
    for (int k = 19; k >= 1; k -= 2) series = 1.0 / k + t2 * series;
    constexpr double ln2 = 0x1.62e42fefa39efp-1;
    return 2 * t * series + e * ln2;
}

}  // namespace hapshare::simulate
