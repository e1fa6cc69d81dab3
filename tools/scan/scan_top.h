#pragma once
// The scan's top window and top marker: where a scan places its strongest
// signal, read the same way from the tables as the scan itself reads it.
//
// Many windows can share the smallest scan-wide p-value (every window whose
// statistic no replicate reached has 1/(R + 1)), so the smallest p alone
// names no window. A window's p_scan_two_sided falls as its largest absolute
// statistic over its markers rises (every window is measured against the same
// replicate maxima), so the ties are broken by that statistic:
//
//   top window: among the windows that ran, the smallest p_scan_two_sided;
//               of those, the largest absolute statistic over the window's
//               markers (markers.tsv); of those, the first in windows.tsv;
//   top marker: the top window's marker with that largest absolute statistic,
//               the first in the window on ties.
//
// Sorting windows.tsv by p_scan_two_sided, then by the largest |statistic| of
// each window's rows of markers.tsv (descending), gives the same window first.
#include <cstddef>
#include <vector>

#include "scan/scan_tables.h"

namespace hapshare::scan {

struct scan_top {
    bool found = false;           // false when no window ran
    std::size_t window = 0;       // index into the windows
    std::size_t marker = 0;       // index into the markers: the top marker's row
    double largest_absolute = 0;  // the top window's largest |statistic|
};

// Over windows and markers as the tables hold them: every window that ran has
// its rows in `markers`, in order (check_tables_agree), matched by chromosome
// and window number.
scan_top find_scan_top(const std::vector<window_row>& windows, const std::vector<marker_row>& markers);

}  // namespace hapshare::scan
