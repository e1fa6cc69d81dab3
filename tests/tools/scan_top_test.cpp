// The scan's top window and marker: the smallest scan-wide p-value, ties
// broken by the largest absolute statistic, then by the order of the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan/scan_tables.h"
#include "scan/scan_top.h"

namespace hapshare::scan {
namespace {

struct window_case {
    double p_scan_two_sided;
    std::vector<double> statistics;  // empty: the window failed
};

struct top_case {
    std::string what;
    std::vector<window_case> windows;
    bool found;
    std::size_t window, marker;  // marker: the row in markers.tsv
};

TEST(ScanTop, SmallestPThenLargestAbsoluteStatisticThenFirst) {
    const std::vector<top_case> cases = {
        {"the smallest p", {{0.02, {0.3, 0.1}}, {0.01, {0.2, 0.05}}, {0.5, {0.01}}}, true, 1, 2},
        {"a tie at the smallest p: the largest |statistic| wins, negative ones too",
         {{0.001, {0.3, -0.1}}, {0.001, {0.2, -0.45}}, {0.2, {0.9}}},
         true,
         1,
         3},
        {"a tie at p and |statistic|: the first window, and its first marker",
         {{0.5, {0.1}}, {0.001, {0.4, -0.4}}, {0.001, {-0.4, 0.2}}},
         true,
         1,
         1},
        {"a failed window has no p-value to win with", {{0.3, {0.2}}, {0, {}}, {0.4, {0.1}}}, true, 0, 0},
        {"no window ran", {{0, {}}, {0, {}}}, false, 0, 0},
    };
    for (const top_case& c : cases) {
        std::vector<window_row> windows;
        std::vector<marker_row> markers;
        for (std::size_t w = 0; w < c.windows.size(); ++w) {
            window_row row;
            row.chromosome = "20";
            row.window = static_cast<int>(w) + 1;
            row.markers = static_cast<int>(c.windows[w].statistics.size());
            row.p_scan_two_sided = c.windows[w].p_scan_two_sided;
            if (c.windows[w].statistics.empty()) row.status = failure_status("segment too large");
            for (std::size_t i = 0; i < c.windows[w].statistics.size(); ++i)
                markers.push_back({"20", "rs" + std::to_string(markers.size()), 0, row.window, static_cast<int>(i) + 1,
                                   c.windows[w].statistics[i], 0.5, 0.5, 1});
            windows.push_back(row);
        }
        const scan_top top = find_scan_top(windows, markers);
        EXPECT_EQ(top.found, c.found) << c.what;
        if (!c.found || !top.found) continue;
        EXPECT_EQ(top.window, c.window) << c.what;
        EXPECT_EQ(top.marker, c.marker) << c.what;
        EXPECT_EQ(top.largest_absolute, std::abs(markers[c.marker].statistic)) << c.what;
    }
}

}  // namespace
}  // namespace hapshare::scan
