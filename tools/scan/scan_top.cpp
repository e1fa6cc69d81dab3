/*
 * Finds each window's largest absolute statistic in one pass over the marker rows, then goes
 * through the windows in table order and keeps the best one so far. Strict comparisons in both
 * passes leave a tie with the earlier row.
 */
#include "scan/scan_top.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace hapshare::scan {

scan_top find_scan_top(const std::vector<window_row>& windows, const std::vector<marker_row>& markers) {
    // Each window's largest |statistic| and the first of its rows that has it.
    std::map<std::pair<std::string, int>, std::pair<double, std::size_t>> strongest;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const marker_row& m = markers[k];
        const double size = std::fabs(m.statistic);
        const auto [it, added] = strongest.try_emplace({m.chromosome, m.window}, size, k);
        if (!added && size > it->second.first) it->second = {size, k};
    }
    scan_top top;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const window_row& row = windows[w];
        if (!row.ran()) continue;
        const auto it = strongest.find({row.chromosome, row.window});
        if (it == strongest.end()) continue;  // a window without markers has no statistic to place
        const auto [size, marker] = it->second;
        // With equal p-values of 0.01 and sizes 3.2, 4.1 and 4.1, the second window replaces the
        // first and the third does not replace the second.
        const bool better =
            !top.found || row.p_scan_two_sided < windows[top.window].p_scan_two_sided ||
            (row.p_scan_two_sided == windows[top.window].p_scan_two_sided && size > top.largest_absolute);
        if (better) top = {true, w, marker, size};
    }
    return top;
}

}  // namespace hapshare::scan
