/*
 * Chooses the spacing, places and texts of an axis's ticks. A caller takes a step from nice_step
 * and hands that same step to ticks_within and tick_label, so that places and decimals agree;
 * nothing is kept between calls.
 */
#include "plot/axis_scale.h"

#include <cmath>
#include <cstdio>

namespace hapshare::plot {

double nice_step(double span, int target) {
    const double raw = span / target;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // A span of 0.37 for 5 ticks gives raw 0.074 and magnitude 0.01; 5 * 0.01 falls short, so the
    // step becomes 0.1.
    for (double factor : {1.0, 2.0, 2.5, 5.0})
        if (factor * magnitude >= raw * (1 - 1e-9)) return factor * magnitude;
    return 10 * magnitude;
}

std::vector<double> ticks_within(double lo, double hi, double step) {
    std::vector<double> ticks;
    // Whole multiples, so that rounding does not pile up along the axis.
    const double slack = step * 1e-9;
    for (double k = std::ceil((lo - slack) / step); k * step <= hi + slack; ++k) ticks.push_back(k * step);
    return ticks;
}

std::string tick_label(double value, double step) {
    int decimals = 0;
    // A step of 0.25 scales to 0.25, 2.5, then 25: two decimals.
    while (decimals < 9) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) break;
        ++decimals;
    }
    if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

position_unit unit_for_span(double span_bp, double farthest_bp) {
    if (span_bp >= 1e6 || (farthest_bp >= 1e6 && span_bp >= 5e4)) return {1e6, "Mb"};
    return {1e3, "kb"};
}

}  // namespace hapshare::plot
