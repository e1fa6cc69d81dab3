/*
 * Corrects each window's observed extremes for the whole scan by ranking them among the scan's
 * replicate extremes. add_window folds one window at a time into running maxima per replicate, and
 * window_scan_pvalues then counts against them. Every window has to be added before the first
 * p-value is taken, because a later window can still raise a replicate's maximum.
 * scan_wide_pvalues does this in two passes over the same list.
 */
#include "scan/scan_pvalues.h"

#include <algorithm>
#include <string>

#include "numeric/run_stop.h"

namespace hapshare::scan {

namespace {

// (1 + above + equal / 2) / (R + 1), for the observed value against the scan's
// replicate extremes.
double count_pvalue(const std::vector<double>& scan_extremes, double observed) {
    // Ties count half. For replicate extremes 1, 2, 2, 5 and an observed 2, above is 1 and equal
    // is 2, so the result is (1 + 1 + 1) / 5 = 0.6.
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

// A maximum of 1.5 with a minimum of -2 gives 2.
double largest_absolute(double maximum, double minimum) { return std::max(maximum, -minimum); }

void add_window(scan_extremes& scan, const window_extremes& window, const std::string& which) {
    if (window.replicate_count() < 1) stop_run("scan-wide p-values: " + which + " has no replicates\n", 1);
    if (window.minimum.size() != window.maximum.size())
        stop_run("scan-wide p-values: " + which + " has " + std::to_string(window.maximum.size()) +
                     " replicate maxima but " + std::to_string(window.minimum.size()) + " minima\n",
                 1);
    // Replicate r is combined with replicate r of the other windows, so differing counts would
    // leave some without a partner.
    if (scan.window_count > 0 && window.maximum.size() != scan.maximum.size())
        stop_run("scan-wide p-values: " + which + " has " + std::to_string(window.replicate_count()) +
                     " replicates where the windows before it have " + std::to_string(scan.maximum.size()) +
                     "; every window of a scan needs the same replicates\n",
                 1);
    const std::size_t r_count = window.maximum.size();
    if (scan.window_count == 0) {
        scan.maximum.resize(r_count);
        scan.absolute.resize(r_count);
    }
    // The first window is copied, not compared: the resized vectors hold zeros, and a replicate
    // maximum of -0.3 would otherwise become 0.
    const bool started = scan.window_count > 0;
    for (std::size_t r = 0; r < r_count; ++r) {
        const double absolute = largest_absolute(window.maximum[r], window.minimum[r]);
        scan.maximum[r] = started ? std::max(scan.maximum[r], window.maximum[r]) : window.maximum[r];
        scan.absolute[r] = started ? std::max(scan.absolute[r], absolute) : absolute;
    }
    ++scan.window_count;
}

// The upper value ranks the signed maximum and the two-sided one the absolute value, each against
// its own set of extremes.
scan_pvalues window_scan_pvalues(const scan_extremes& scan, double observed_maximum, double observed_minimum) {
    return {count_pvalue(scan.maximum, observed_maximum),
            count_pvalue(scan.absolute, largest_absolute(observed_maximum, observed_minimum))};
}

std::vector<std::optional<scan_pvalues>> scan_wide_pvalues(const std::vector<const window_extremes*>& windows) {
    std::vector<std::optional<scan_pvalues>> result(windows.size());
    scan_extremes scan;
    // Failed windows are skipped but still counted in the number, so a message names the window's
    // place in the caller's list.
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (windows[w] != nullptr) add_window(scan, *windows[w], "window " + std::to_string(w + 1));
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (const window_extremes* window = windows[w]; window != nullptr)
            result[w] = window_scan_pvalues(scan, window->observed_maximum, window->observed_minimum);
    return result;
}

}  // namespace hapshare::scan
