#pragma once
// From one reading of the input to a scan's layout: the markers of every
// chromosome (the Mendelian checks done, markers at which no written person
// is typed dropped, as hapshare-prepare drops them), in position order, the
// chromosomes in their scan order, and the windows over each.
#include <string>
#include <vector>

#include "prepare/prepare_input.h"
#include "prepare/run_markers.h"
#include "scan_driver/scan_options.h"
#include "scan_driver/scan_plan.h"

namespace hapshare::scan {

struct scan_layout {
    std::vector<planned_chromosome> chromosomes;
    // Per chromosome, its markers as indices into the reading's markers.
    std::vector<std::vector<int>> markers;
    std::vector<std::string> report;   // the reading's report, every Mendelian error and what was dropped
    std::vector<std::string> console;  // the same with the first ten Mendelian errors
    int markers_read = 0, markers_scanned = 0, child_count = 0;
};

// prepare::choose_run_markers over `markers`, in `parts` pieces of their
// written order side by side, one thread each. Each marker's checks and codes
// depend on that marker alone, so the pieces' results, joined in order, are
// the single call's, element for element.
prepare::run_markers choose_run_markers_in_parts(const prepare::prepare_input& reading, const std::vector<int>& markers,
                                                 int parts);

// Ends the run (one line, status 1) on a --chr the input has no marker on, on
// a chromosome with fewer markers than one window, and on Mendelian errors
// with --mendel-errors stop. `log_path` is where the report says the
// Mendelian errors the console leaves out are listed.
scan_layout lay_out_scan(const prepare::prepare_input& reading, const scan_options& options,
                         const std::string& log_path);

// The window's markers, indices into the reading's markers.
std::vector<int> window_markers(const scan_layout& layout, std::size_t chromosome, const window_span& span);

}  // namespace hapshare::scan
