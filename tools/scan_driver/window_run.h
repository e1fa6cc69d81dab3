#pragma once
// One window of a scan, run and committed: its run directory written as
// hapshare-prepare writes one for the window's markers, hapshare's analysis
// run there, then window.txt and the replicate extremes beside the outputs.
// The directory is built under a temporary name in windows/ and renamed into
// place whole, so a window's directory is either complete or absent, however
// the scan is stopped. By default only window.txt and the replicate extremes
// stay (what the tables, a resume and the gathering need); with
// keep_windows every file stays.
//
// A window whose analysis stops (a typing error, a segment too large) is a
// failed window: its window.txt gives the reason and the scan goes on. A
// fault of the scan itself (a file that cannot be written: a full disk, no
// permission; memory the run has not left) removes what the window had
// written and ends the run.
#include <string>
#include <vector>

#include "prepare/prepare_input.h"
#include "prepare/prepare_options.h"
#include "scan_driver/scan_plan.h"
#include "scan_driver/window_summary.h"

namespace hapshare::scan {

inline const char* const windows_directory_name = "windows";

struct window_task {
    std::string scan_directory;
    std::string plan_identity;
    std::string window_name;
    std::vector<int> markers;  // indices into the reading's markers, in written order
    int threads = 1;           // the analysis's share of the scan's threads
    bool keep_windows = false;
};

// The window's directory, DIR/windows/NAME.
std::string window_directory(const std::string& scan_directory, const std::string& name);

// The run directory's file options of a scan: the analysis options of
// `input`, the test on, hapshare-prepare's default file names.
prepare::prepare_options window_run_options(const prepare::prepare_options& input);

// Runs the window from the reading and commits its directory. Returns its
// summary. Takes the window's lock first (a second run of the same window at
// once stops), and removes what an earlier run of it that was stopped left.
window_summary run_window(const prepare::prepare_input& reading, const prepare::prepare_options& run_options,
                          const window_task& task);

}  // namespace hapshare::scan
