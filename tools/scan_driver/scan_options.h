#pragma once
// What a hapshare-scan run is asked to do, as given on the command line.
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "prepare/prepare_options.h"

namespace hapshare::scan {

// The whole scan in this process, or one of the three steps a workflow runs
// as separate jobs: the plan, one window, the gathering.
// A fault of the scan's input or settings: one line, status 1.
[[noreturn]] inline void scan_error(const std::string& what) { stop_run("hapshare-scan: " + what + "\n", 1); }

enum class scan_step { whole, plan, window, gather };

// Of windows of 5, 10, 20 and 40 markers, each moved by half a window, those
// of 5 detected effects most often at the lowest family-wise error and put the
// top marker nearest them in the power study of bench/validate.sh
// (--scan-power).
inline constexpr int default_window = 5;

// The step when none is given: half the window (at least 1), as in that study;
// a step longer than the window would leave markers out.
constexpr int half_window_step(int window) { return window / 2 > 1 ? window / 2 : 1; }
inline constexpr int default_step = half_window_step(default_window);

struct scan_options {
    // The input, its filters and the analysis, read as hapshare-prepare reads
    // them; input.chromosomes holds --chr. input.out_dir is unused.
    prepare::prepare_options input;
    int window = default_window;  // markers per window; 0: one window per chromosome (--window all)
    int step = default_step;      // markers from one window's start to the next's
    bool step_given = false;
    int threads = 0;              // 0: every core this process may use
    std::string out_dir;
    bool keep_windows = false;    // keep every window's whole run directory
    bool restart = false;         // start the scan in --out again from nothing
    scan_step step_kind = scan_step::whole;
    std::string window_name;      // --run-window: the planned window to run
    std::string command_line;     // the words the program was started with, for scan.log
};

}  // namespace hapshare::scan
