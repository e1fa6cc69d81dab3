// The scan's top window and marker: the smallest scan-wide p-value, ties
// broken by the largest absolute statistic, then by the order of the tables;
// and on simulated data, the top window spans the effect SNP.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan/scan_tables.h"
#include "scan/scan_top.h"
#include "simulate/options.h"
#include "simulate/panel.h"
#include "test_support.h"
#include "tools/scan_support.h"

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

// On the chromosome-scale panel, 200 families over 200 SNPs (90 kb) with an
// effect of 0.8 noise SDs per ALT allele at one SNP (marker 120, 1,097,609
// bp): seven windows, from 70 kb before it to the one past it, share the
// smallest scan-wide p-value there is, and the largest absolute statistic
// picks the window that spans the effect SNP as the top window; the console
// names it, the tie and its strongest marker. A fixed seed: at this size the
// top window spans the effect SNP in about half of such datasets and lies
// next to it in most others (the user guide gives the rates).
TEST(ScanTop, FindsTheEffectsWindowOnTheChromosomePanel) {
    hapshare::testing::temp_dir dir;
    const auto simulated = hapshare::testing::run_program(
        dir.path(), HAPSHARE_SIMULATE_BINARY,
        {"--out", "sim", "--seed", "4", "--families", "200", "--markers", "200", "--start", "68", "--recombination",
         "map", "--effect-marker", "120", "--effect", "0.8", "--bundled-panel", "chr20-3mb"});
    ASSERT_EQ(simulated.status, 0) << simulated.out << simulated.err;
    const long long effect = simulate::read_panel(simulate::bundled_panel_path("chr20-3mb")).snps[67 + 119].base_pair;
    ASSERT_EQ(effect, 1097609);
    const auto r = testing::run_scan(dir.path(), {"--file", "sim/plink", "--window", "20", "--step", "10", "--out", "scan"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const scan_tables tables = read_scan_tables((dir.path() / "scan").string());
    ASSERT_EQ(tables.windows.size(), 19u);
    const scan_top top = find_scan_top(tables.windows, tables.markers);
    ASSERT_TRUE(top.found);
    const window_row& w = tables.windows[top.window];
    EXPECT_LE(w.first_position, effect);
    EXPECT_GE(w.last_position, effect);
    EXPECT_EQ(w.p_scan_two_sided, 0.000999);  // 1/(R + 1), the smallest there is, as "%f" prints it
    int sharing = 0;
    for (const window_row& other : tables.windows) {
        EXPECT_GE(other.p_scan_two_sided, w.p_scan_two_sided);
        sharing += other.p_scan_two_sided == w.p_scan_two_sided;
    }
    EXPECT_EQ(sharing, 7);
    const marker_row& m = tables.markers[top.marker];
    std::string named = "smallest scan-wide two-sided p-value: 0.000999 in window ";
    named += std::to_string(w.window) + " of chromosome 20 (" + w.first_snp + " to " + w.last_snp + ", ";
    named += std::to_string(w.first_position) + "-" + std::to_string(w.last_position);
    named += "); its own two-sided p-value 0.000000 (7 windows share that p-value; this one has the largest absolute "
             "statistic)\nits strongest marker: ";
    named += m.snp + " at " + std::to_string(m.position) + ", statistic ";
    EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hapshare::scan
