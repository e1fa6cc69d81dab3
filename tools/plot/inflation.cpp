/*
 * Turns p-values into chi-square values and compares their median with the one expected.
 * inflation_factor converts each p-value through chi_square_1_of_pvalue, which squares the result
 * of normal_quantile; the functions share no state.
 */
#include "plot/inflation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hapshare::plot {

double normal_quantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    double x = 0;
    if (p < low || p > 1 - low) {
        // Both tails use one formula on the smaller tail probability. For p = 0.99 it is evaluated
        // at 1 - p, about 0.01, and the sign is turned afterwards.
        const double q = std::sqrt(-2 * std::log(p < low ? p : 1 - p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
        if (p > 1 - low) x = -x;
    } else {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    // One Halley step on P(Z <= x) = erfc(-x / sqrt 2) / 2.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    // The factor is one over the normal density at x, so u is the error in probability turned into
    // an error in x.
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

double chi_square_1_of_pvalue(double p) {
    if (p <= 0) return std::numeric_limits<double>::infinity();
    if (p >= 1) return 0;
    // For p = 0.05 the quantile of 0.025 is about -1.96, and its square 3.84. Squaring drops the
    // sign.
    const double z = normal_quantile(p / 2);  // the lower tail: no loss for small p
    return z * z;
}

double inflation_factor(const std::vector<double>& pvalues) {
    std::vector<double> chi(pvalues.size());
    std::transform(pvalues.begin(), pvalues.end(), chi.begin(), chi_square_1_of_pvalue);
    std::sort(chi.begin(), chi.end());
    const std::size_t n = chi.size(), mid = n / 2;
    // Four values average chi[1] and chi[2]. An empty list would read before the start of the
    // vector.
    const double median = n % 2 == 1 ? chi[mid] : (chi[mid - 1] + chi[mid]) / 2;
    return median / chi_square_1_median;
}

}  // namespace hapshare::plot
