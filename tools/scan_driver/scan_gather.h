#pragma once
// The end of a scan: every window's summary and replicate extremes read back
// from its directory, the scan-wide p-values, markers.tsv and windows.tsv,
// the scan plot and the QQ plot, and scan.log. The one-process scan and the
// workflow's last job both end here, so their tables are the same bytes.
#include <string>
#include <utility>
#include <vector>

#include "scan/scan_tables.h"
#include "scan_driver/scan_plan.h"

namespace hapshare::scan {

inline const char* const markers_file_name = "markers.tsv";
inline const char* const windows_file_name = "windows.tsv";
inline const char* const log_file_name = "scan.log";
inline const char* const plot_prefix = "scan";  // scan.svg, scan.qq.svg

// What the run that gathers did before, for scan.log.
struct run_account {
    std::string command_line;
    std::vector<std::pair<std::string, double>> seconds;  // stage, seconds, in this run
    int windows_before = 0;    // windows already done when this run began
    int windows_this_run = 0;  // windows this run ran
};

struct gathered_scan {
    std::vector<window_row> windows;
    std::vector<marker_row> markers;
    double seconds_in_windows = 0;  // the windows' analyses, summed over the whole scan
};

// Reads every planned window of the scan in `directory`: each must be done
// (its window.txt there, of this plan) or the run ends naming the first that
// is not. Computes the scan-wide p-values of the windows that ran.
gathered_scan gather_windows(const std::string& directory, const scan_plan& plan);

// Writes the tables, the plots (when a window ran) and scan.log. Returns the
// report for standard output.
std::string write_scan_outputs(const std::string& directory, const scan_plan& plan, const gathered_scan& scan,
                               run_account account);

}  // namespace hapshare::scan
