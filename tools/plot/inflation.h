#pragma once
// The genomic inflation factor of a set of two-sided p-values: the median of
// their chi-square (1 degree of freedom) values over that distribution's
// median, 0.4549364... Near 1 when the p-values follow their null
// distribution; above 1 when the statistics are spread wider (inflated).
#include <vector>

namespace hapshare::plot {

// The median of the chi-square distribution with one degree of freedom:
// (the normal 0.75 quantile) squared.
inline constexpr double chi_square_1_median = 0.45493642311957275;

// The standard normal quantile: x with P(Z <= x) = p, for 0 < p < 1. Acklam's
// rational approximation refined by a step of Halley's method on erfc: within
// a few units in the last place.
double normal_quantile(double p);

// The chi-square (1 df) value whose upper tail is the two-sided p-value p:
// z squared with P(|Z| >= z) = p. 0 for p = 1; +infinity for p = 0.
double chi_square_1_of_pvalue(double p);

// median(chi_square_1_of_pvalue(p)) / chi_square_1_median; the median of an
// even count is the mean of the middle two. Needs at least one p-value.
double inflation_factor(const std::vector<double>& two_sided_pvalues);

}  // namespace hapshare::plot
