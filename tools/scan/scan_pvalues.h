#pragma once
// Scan-wide p-values: family-wise error over all the windows of a scan.
//
// Every window of a scan runs on the same families in the same order from the
// same seed, so replicate r flips the same signs in every window, and the
// windows' replicates are draws of one joint null distribution. For window w
// with R replicates, let
//   T_w        = its observed maximum statistic over its markers,
//   A_w        = its largest absolute observed statistic, max(T_w, -t_w) with
//                t_w its observed minimum,
//   m_w(r)     = replicate r's maximum over the window's markers,
//   a_w(r)     = replicate r's largest absolute value, max(m_w(r), -n_w(r))
//                with n_w(r) its minimum (|x| over the markers is the larger
//                of the maximum and the negated minimum, exactly),
//   M(r)       = max over the windows v of the scan of m_v(r),
//   B(r)       = max over the windows v of the scan of a_v(r).
// Then
//   p_scan_upper(w)     = (1 + #{r : M(r) > T_w} + #{r : M(r) = T_w} / 2) / (R + 1),
//   p_scan_two_sided(w) = (1 + #{r : B(r) > A_w} + #{r : B(r) = A_w} / 2) / (R + 1).
// The observed data count as one more draw (the 1 and the R + 1), so a
// scan-wide p-value is never 0 and, under no effect anywhere, P(p <= alpha)
// <= alpha for every window at once. Each is computed as the counts (whole
// numbers and halves, exact in a double) plus 1, divided once by R + 1.
//
// Windows that failed (the reconstruction stopped) have no replicates. They
// are left out of M(r) and B(r), so the scan-wide values correct for the
// windows that ran, and they get no scan-wide value themselves.
#include <optional>
#include <string>
#include <vector>

namespace hapshare::scan {

// One window's observed extremes and its replicates' extremes, replicate r
// at [r - 1].
struct window_extremes {
    double observed_maximum = 0;
    double observed_minimum = 0;
    std::vector<double> maximum;  // [R]: each replicate's maximum over the window's markers
    std::vector<double> minimum;  // [R]: each replicate's minimum over them

    int replicate_count() const { return static_cast<int>(maximum.size()); }
};

// max(maximum, -minimum): the largest absolute value of statistics whose
// maximum and minimum these are.
double largest_absolute(double maximum, double minimum);

struct scan_pvalues {
    double upper = 0;
    double two_sided = 0;
};

// The scan's replicate extremes M(r) and B(r), gathered window by window, so
// that a scan of many windows need not hold every window's replicates at
// once. The maxima are exact, so the order of the windows changes nothing.
struct scan_extremes {
    std::vector<double> maximum;   // [R]: M(r)
    std::vector<double> absolute;  // [R]: B(r)
    int window_count = 0;          // windows added
};

// Adds a window that ran. Ends the run (status 1), naming the window as
// `which`, when it has no replicates, as many minima as maxima, or another
// replicate count than the windows added before it.
void add_window(scan_extremes& scan, const window_extremes& window, const std::string& which);

// The scan-wide p-values of a window with these observed extremes, against
// the windows added (at least one).
scan_pvalues window_scan_pvalues(const scan_extremes& scan, double observed_maximum, double observed_minimum);

// The scan-wide p-values of every window, in the order given: a null entry is
// a window that failed, and gets no value. The windows that ran must have the
// same replicate count R >= 1 and as many minima as maxima; otherwise the run
// ends (status 1) naming the first window (1-based in `windows`) that differs.
std::vector<std::optional<scan_pvalues>> scan_wide_pvalues(const std::vector<const window_extremes*>& windows);

}  // namespace hapshare::scan
