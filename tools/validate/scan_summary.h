#pragma once
// The calibration of hapshare-scan's scan-wide p-values over simulated scans
// without an effect: how often a scan has a window whose scan-wide p-value
// is at most alpha somewhere (the family-wise error), beside what the
// windows' own p-values give, uncorrected and with Bonferroni.
#include <string>
#include <vector>

namespace hapshare::validate {

// One scan's windows.tsv, reduced to what the table needs.
struct scan_result {
    std::string dir;
    int windows = 0;     // rows
    int ran = 0;         // windows that ran
    double smallest_scan_upper = 1, smallest_scan_two_sided = 1;  // over the windows that ran
    double smallest_two_sided = 1;                                // the windows' own
};

// Every subdirectory of `dir` is a scan directory with its windows.tsv (read
// and checked as hapshare-plot reads it); in the order of their names. Ends
// the run (status 1) on a missing or damaged table, or a scan in which no
// window ran.
std::vector<scan_result> read_scans(const std::string& dir);

// The rates of scans with a p-value at most 0.05 and 0.01 anywhere, with
// exact 95% intervals and whether each count lies in the central 95% range
// of Binomial(N, alpha), for p_scan_two_sided, p_scan_upper, and the
// windows' own two-sided p-values uncorrected and times the window count
// (Bonferroni).
std::string scan_null_table(const std::vector<scan_result>& scans);

}  // namespace hapshare::validate
