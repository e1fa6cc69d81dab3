#pragma once
// Axis ranges and tick marks that read well: steps of 1, 2, 2.5 or 5 times a
// power of ten.
#include <string>
#include <vector>

namespace hapshare::plot {

// The step for about `target` ticks over a range of length `span` (> 0).
double nice_step(double span, int target);

// The multiples of `step` in lo..hi (ends included, to rounding).
std::vector<double> ticks_within(double lo, double hi, double step);

// A tick's text with as few decimals as the step needs ("0.25", "100", "2.5").
std::string tick_label(double value, double step);

// The unit of a position axis: Mb once the markers span a megabase, or lie
// beyond a megabase and span 50 kb (labels like 10.25 rather than 10250); kb
// otherwise.
struct position_unit {
    double bp_per_unit;
    std::string name;
};
position_unit unit_for_span(double span_bp, double farthest_bp);

}  // namespace hapshare::plot
