#pragma once
// A hapshare-scan run: the whole scan in this process (plan, windows in
// parallel, gathering), or one step of a workflow (the plan, one window, the
// gathering), each resuming what an earlier run left.
#include <string>

#include "io/progress.h"
#include "scan_driver/scan_options.h"

namespace hapshare::scan {

// Does what `options` ask and returns the report for standard output. Every
// fault ends the run through stop_run with one line; the scan directory then
// holds only whole files and whole windows, from which the same command
// resumes. `progress` shows the windows done on a terminal.
std::string run_scan(const scan_options& options, progress_meter* progress);

}  // namespace hapshare::scan
