#include "validate/binomial.h"

#include <algorithm>
#include <cmath>

namespace hapshare::validate {

namespace {

// log P(X = i), with 0 log 0 taken as 0 so that p = 0 and p = 1 work.
double log_term(int i, int n, double p) {
    const double choose = std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0);
    const double successes = i == 0 ? 0 : i * std::log(p);
    const double failures = i == n ? 0 : (n - i) * std::log1p(-p);
    return choose + successes + failures;
}

double sum_terms(int from, int to, int n, double p) {
    double sum = 0;
    for (int i = from; i <= to; ++i) sum += std::exp(log_term(i, n, p));
    return sum;
}

// The p in [0, 1] where a monotone tail chance crosses `target`; bisection,
// since the tails are smooth but their slopes vary over many magnitudes.
template <class Tail>
double crossing(Tail tail, double target, bool increasing) {
    double low = 0, high = 1;
    for (int step = 0; step < 200 && high - low > 1e-15; ++step) {
        const double mid = 0.5 * (low + high);
        if ((tail(mid) < target) == increasing)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

}  // namespace

double binomial_at_most(int k, int n, double p) {
    if (k < 0) return 0;
    if (k >= n) return 1;
    return sum_terms(0, k, n, p);
}

double binomial_at_least(int k, int n, double p) {
    if (k <= 0) return 1;
    if (k > n) return 0;
    return sum_terms(k, n, n, p);
}

double mcnemar_exact(int only_a, int only_b) {
    return std::min(1.0, 2 * binomial_at_most(std::min(only_a, only_b), only_a + only_b, 0.5));
}

interval clopper_pearson(int x, int n, double level) {
    const double tail = (1 - level) / 2;
    interval ci;
    if (x > 0) ci.lower = crossing([&](double p) { return binomial_at_least(x, n, p); }, tail, true);
    if (x < n) ci.upper = crossing([&](double p) { return binomial_at_most(x, n, p); }, tail, false);
    return ci;
}

count_range central_range(int n, double p, double level) {
    const double low_share = (1 - level) / 2, high_share = (1 + level) / 2;
    count_range range{-1, -1};
    double cumulative = 0;
    for (int k = 0; k <= n && range.high < 0; ++k) {
        cumulative += std::exp(log_term(k, n, p));
        if (range.low < 0 && cumulative >= low_share) range.low = k;
        if (cumulative >= high_share) range.high = k;
    }
    if (range.low < 0) range.low = n;  // rounding kept the sum just short of the share
    if (range.high < 0) range.high = n;
    return range;
}

}  // namespace hapshare::validate
