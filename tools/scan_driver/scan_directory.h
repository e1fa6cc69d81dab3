#pragma once
// The scan directory (--out): which of its entries are the scan's, clearing
// them for --restart, and which windows are done.
//
//   scan.plan                the plan (scan_plan.h)
//   windows/NAME/            each window that is done (window_run.h)
//   markers.tsv windows.tsv  the tables, scan.svg scan.qq.svg the plots,
//   scan.log                 the log, all written by the gathering
#include <string>
#include <vector>

namespace hapshare::scan {

// The entries of `directory` that are not the scan's, sorted (none when it
// does not exist). Temporary and lock files a stopped run left beside the
// scan's files count as the scan's.
std::vector<std::string> foreign_scan_entries(const std::string& directory);

// Removes the scan's own entries, and nothing else.
void clear_scan(const std::string& directory);

// Whether the window NAME is done: its window.txt is there, whole, and of
// the plan with this identity, and a window that ran has its replicate
// extremes, whole. Anything else (a window stopped half-way, one of another
// plan, a damaged file) is a window to run again.
bool window_done(const std::string& directory, const std::string& name, const std::string& identity);

}  // namespace hapshare::scan
