#include "scan/scan_pvalues.h"

#include <algorithm>
#include <string>

#include "numeric/run_stop.h"

namespace hapshare::scan {

namespace {

// (1 + above + equal / 2) / (R + 1), for the observed value against the scan's
// replicate extremes.
double count_pvalue(const std::vector<double>& scan_extremes, double observed) {
    double above = 0, equal = 0;
    for (const double value : scan_extremes) {
        if (value > observed)
            above += 1;
        else if (value == observed)
            equal += 1;
    }
    return (1 + above + equal / 2) / (static_cast<double>(scan_extremes.size()) + 1);
}

}  // namespace

double largest_absolute(double maximum, double minimum) { return std::max(maximum, -minimum); }

std::vector<std::optional<scan_pvalues>> scan_wide_pvalues(const std::vector<const window_extremes*>& windows) {
    std::vector<std::optional<scan_pvalues>> result(windows.size());
    const window_extremes* first = nullptr;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const window_extremes* window = windows[w];
        if (window == nullptr) continue;
        const std::string which = "window " + std::to_string(w + 1);
        if (window->replicate_count() < 1) stop_run("scan-wide p-values: " + which + " has no replicates\n", 1);
        if (window->minimum.size() != window->maximum.size())
            stop_run("scan-wide p-values: " + which + " has " + std::to_string(window->maximum.size()) +
                         " replicate maxima but " + std::to_string(window->minimum.size()) + " minima\n",
                     1);
        if (first == nullptr) first = window;
        if (window->replicate_count() != first->replicate_count())
            stop_run("scan-wide p-values: " + which + " has " + std::to_string(window->replicate_count()) +
                         " replicates where the windows before it have " +
                         std::to_string(first->replicate_count()) +
                         "; every window of a scan needs the same replicates\n",
                     1);
    }
    if (first == nullptr) return result;

    // M(r) and B(r): the scan's replicate extremes over the windows that ran.
    const std::size_t r_count = first->maximum.size();
    std::vector<double> scan_maximum(r_count), scan_absolute(r_count);
    bool started = false;
    for (const window_extremes* window : windows) {
        if (window == nullptr) continue;
        for (std::size_t r = 0; r < r_count; ++r) {
            const double absolute = largest_absolute(window->maximum[r], window->minimum[r]);
            scan_maximum[r] = started ? std::max(scan_maximum[r], window->maximum[r]) : window->maximum[r];
            scan_absolute[r] = started ? std::max(scan_absolute[r], absolute) : absolute;
        }
        started = true;
    }
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const window_extremes* window = windows[w];
        if (window == nullptr) continue;
        result[w] = scan_pvalues{
            count_pvalue(scan_maximum, window->observed_maximum),
            count_pvalue(scan_absolute, largest_absolute(window->observed_maximum, window->observed_minimum))};
    }
    return result;
}

}  // namespace hapshare::scan
