// The scan's charts: the heights and hover texts drawn for windows, markers
// and failed windows, the scan-wide 0.05 level, the QQ plot with its
// inflation factor, and hapshare-plot --scan.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/chart_parts.h"
#include "plot/inflation.h"
#include "plot/scan_plot.h"
#include "plot/svg_writer.h"
#include "plot_fixture.h"
#include "scan_fixture.h"

namespace hapshare::plot {
namespace {

using hapshare::testing::temp_dir;
using scan::testing::example_tables;

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(Inflation, QuantilesAndTheFactor) {
    // Reference values to 16 digits (R: qnorm, qchisq).
    EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_quantile(0.5), 0, 1e-15);
    EXPECT_NEAR(normal_quantile(0.75), 0.6744897501960817, 1e-14);
    EXPECT_NEAR(normal_quantile(1e-10), -6.361340902404056, 1e-12);
    EXPECT_NEAR(normal_quantile(0.999), 3.090232306167814, 1e-13);
    EXPECT_NEAR(chi_square_1_of_pvalue(0.05), 3.841458820694124, 1e-12);
    EXPECT_NEAR(chi_square_1_of_pvalue(1e-8), 32.84125336123678, 1e-10);
    EXPECT_EQ(chi_square_1_of_pvalue(1), 0);
    EXPECT_TRUE(std::isinf(chi_square_1_of_pvalue(0)));
    EXPECT_NEAR(chi_square_1_of_pvalue(0.5), chi_square_1_median, 1e-15);

    // p-values spread evenly over (0, 1) have their null median: lambda 1.
    std::vector<double> even;
    for (int i = 1; i <= 999; ++i) even.push_back((i - 0.5) / 999);
    EXPECT_NEAR(inflation_factor(even), 1, 1e-12);
    EXPECT_NEAR(inflation_factor({0.05, 0.05, 0.05}), 8.443946506530777, 1e-12);
    EXPECT_NEAR(inflation_factor({0.05, 1}), 3.841458820694124 / 2 / chi_square_1_median, 1e-12);  // even count
    EXPECT_TRUE(std::isinf(inflation_factor({0, 0, 0.5})));
}

TEST(ScanChart, DrawsWindowsMarkersAndFailuresAtTheirValues) {
    scan::scan_tables tables = example_tables();
    tables.windows[2].p_scan_two_sided = 0.04;  // chromosome 21's window: scan-wide significant
    const std::string svg = scan_plot_svg(tables);

    // One panel per chromosome; the highest value drawn is marker rs2's
    // -log10 0.001 = 3, so the axis runs to 4 and a panel's 240 px are 60 per unit.
    EXPECT_EQ(count_of(svg, ">Position on chromosome 20 (Mb)</text>"), 1);
    EXPECT_EQ(count_of(svg, ">Position on chromosome 21 (Mb)</text>"), 1);
    EXPECT_EQ(count_of(svg, ">Chromosome 20: 2 windows, 1 failed</text>"), 1);
    const double bottom_20 = 96 + 240, bottom_21 = bottom_20 + 110 + 240;
    const auto y = [](double bottom, double p) { return svg_number(bottom - -std::log10(p) / 4 * 240); };
    EXPECT_EQ(count_of(svg, " y1=\"" + y(bottom_20, 0.05) + "\""), 1);  // the 0.05 level of each panel
    EXPECT_EQ(count_of(svg, " y1=\"" + y(bottom_21, 0.05) + "\""), 1);

    // Window 1 of chromosome 20: its bar at -log10 0.024, blue; its scan-wide value as a diamond.
    const std::string window_title =
        "<title>window 1: rs1 to rs3 (100 bp to 300 bp, 3 markers); two-sided p = 0.024 (upper 0.012, lower 0.988); "
        "scan-wide two-sided p = 0.092408 (upper 0.045954); 50 families, 7 haplotypes</title>";
    const std::size_t bar = svg.find(window_title);
    ASSERT_NE(bar, std::string::npos) << svg;
    const std::size_t bar_start = svg.rfind("<line", bar);
    const std::string bar_element = svg.substr(bar_start, bar - bar_start);
    EXPECT_NE(bar_element.find(" y1=\"" + y(bottom_20, 0.024) + "\" "), std::string::npos) << bar_element;
    EXPECT_NE(bar_element.find("stroke=\"#1f5fa8\""), std::string::npos) << bar_element;
    EXPECT_EQ(count_of(svg, "<title>window 1 (rs1 to rs3): scan-wide two-sided p = 0.092408, \u2212log\u2081\u2080 = "
                            "1.03; scan-wide upper p = 0.045954</title>"),
              1);
    // Chromosome 21's window is significant scan-wide: red.
    const std::size_t red = svg.find("<title>window 1: rsA to rsB");
    ASSERT_NE(red, std::string::npos);
    EXPECT_NE(svg.substr(svg.rfind("<line", red), red - svg.rfind("<line", red)).find("stroke=\"#c62828\""),
              std::string::npos);

    // Every marker row is a point with its SNP id; the failed window a cross with its reason.
    EXPECT_EQ(count_of(svg, "<circle"), 5 + 1);  // and the legend's
    EXPECT_EQ(count_of(svg, "<title>rs2 at 200 bp (marker 2 of window 1): two-sided p = 0.001 (upper 0.0005, "
                            "lower 0.9995); statistic 0.6124</title>"),
              1);
    const std::string rs2 = svg.substr(svg.rfind("<circle", svg.find("<title>rs2 at")));
    EXPECT_EQ(rs2.find(" cy=\"" + y(bottom_20, 0.001) + "\""), rs2.find(" cy=")) << rs2.substr(0, 200);
    EXPECT_EQ(count_of(svg, "<title>window 2: rs2 to rs4 (200 bp to 400 bp, 3 markers): failed: family 3 has a typing "
                            "error at marker 2 of the window</title>"),
              1);
    EXPECT_EQ(count_of(svg, ">a window that failed</text>"), 1);
    EXPECT_EQ(count_of(svg, "p = 0, drawn at the top"), 0);  // no p-value of 0 here
}

TEST(ScanChart, ZeroIsDrawnAtTheTopAndMarked) {
    EXPECT_TRUE(scan_plot_height(0).at_top);
    EXPECT_FALSE(std::signbit(scan_plot_height(1).height));
    EXPECT_DOUBLE_EQ(scan_plot_height(0.01).height, 2);
    scan::scan_tables tables = example_tables();
    tables.windows[0].p_two_sided = 0;
    tables.markers[1].p_two_sided = 0;
    const std::string svg = scan_plot_svg(tables);
    EXPECT_EQ(count_of(svg, ">p = 0, drawn at the top</text>"), 1);
    // The window's bar and its triangle, and the marker's triangle.
    EXPECT_EQ(count_of(svg, "two-sided p = 0 (no replicate reached the observed statistic; drawn at the top)"), 3);
}

TEST(QqChart, PointsAgainstTheirExpectedValuesAndLambda) {
    scan::scan_tables tables = example_tables();
    const std::string svg = qq_plot_svg(tables);
    // Two windows ran: p 0.024 (expected 0.25) and 1 (expected 0.75).
    EXPECT_EQ(count_of(svg, "<circle"), 2);
    EXPECT_EQ(count_of(svg, "<title>window 1 of chromosome 20 (rs1 to rs3): two-sided p = 0.024, expected 0.25; "
                            "scan-wide two-sided p = 0.092408</title>"),
              1);
    EXPECT_EQ(count_of(svg, "<title>window 1 of chromosome 21 (rsA to rsB): two-sided p = 1, expected 0.75; "
                            "scan-wide two-sided p = 1</title>"),
              1);
    char lambda[32];
    std::snprintf(lambda, sizeof lambda, "%.3f", inflation_factor({0.024, 1}));
    EXPECT_EQ(count_of(svg, std::string(">\u03bb = ") + lambda + "</text>"), 1);
    EXPECT_EQ(std::string(lambda), "5.599");  // chi-square 5.0946 and 0: their mean over 0.455
}

TEST(ScanCommand, DrawsBothChartsOfAScanDirectory) {
    temp_dir dir;
    dir.write("markers.tsv", scan::testing::example_markers_text);
    dir.write("windows.tsv", scan::testing::example_windows_text);
    const auto result = testing::run_plot({"--scan", dir.path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string prefix = (dir.path() / "scan").string();
    EXPECT_EQ(result.out,
              "wrote " + prefix + ".svg (3 windows, 1 failed)\nwrote " + prefix + ".qq.svg (2 windows, lambda 5.599)\n");
    EXPECT_EQ(dir.read("scan.svg"), scan_plot_svg(scan::read_scan_tables(dir.path().string())));
    EXPECT_TRUE(dir.exists("scan.qq.svg"));
    const auto prefixed = testing::run_plot({"--scan=" + dir.path().string(), "--prefix", prefix + "-b"});
    ASSERT_EQ(prefixed.status, 0) << prefixed.err;
    EXPECT_EQ(dir.read("scan-b.svg"), dir.read("scan.svg"));

    // Faults: the command line (status 2), then the tables (status 1).
    struct fault {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    temp_dir empty;
    empty.write("markers.tsv", std::string(scan::markers_table_header) + "\n");
    empty.write("windows.tsv", std::string(scan::windows_table_header) + "\n");
    const std::vector<fault> faults = {
        {{"--scan"}, 2, "hapshare-plot: --scan needs a file name (see hapshare-plot --help)\n"},
        {{"--scan", dir.path().string(), dir.path().string()},
         2,
         "hapshare-plot: --scan draws a scan directory and takes no run directory, --parameters, --results, "
         "--markers, --table or --haplotypes (see hapshare-plot --help)\n"},
        {{"--scan", (dir.path() / "none").string()},
         1,
         "hapshare-plot: can't read the scan table " + (dir.path() / "none" / "windows.tsv").string() + "\n"},
        {{"--scan", empty.path().string()},
         1,
         "hapshare-plot: " + (empty.path() / "windows.tsv").string() + " holds no window: there is nothing to draw\n"},
    };
    for (const fault& f : faults) {
        const auto r = testing::run_plot(f.args);
        EXPECT_EQ(r.status, f.status) << f.args[0];
        EXPECT_EQ(r.err, f.err);
    }
}

}  // namespace
}  // namespace hapshare::plot
