// What the charts show: p = 0 at the floor 1/(2R), the other tail 1 - p,
// axis ticks, haplotype labels, and the hover titles in the SVG.
#include <gtest/gtest.h>

#include <cmath>

#include "plot/axis_scale.h"
#include "plot/frequency_plot.h"
#include "plot/pvalue_plot.h"
#include "plot/result_file.h"
#include "plot_fixture.h"

namespace hapshare::plot {
namespace {

TEST(PlotHeight, ZeroIsDrawnAtTheFloorAndMarked) {
    const plotted_pvalue zero = plot_height(0, 1000);
    EXPECT_TRUE(zero.at_floor);
    EXPECT_DOUBLE_EQ(zero.height, -std::log10(1.0 / 2000));
    // The smallest p-value R replicates give lies at the same height, unmarked.
    const plotted_pvalue smallest = plot_height(1.0 / 2000, 1000);
    EXPECT_FALSE(smallest.at_floor);
    EXPECT_DOUBLE_EQ(smallest.height, zero.height);
    EXPECT_FALSE(std::signbit(plot_height(1, 10).height));  // 0, not -0
    EXPECT_DOUBLE_EQ(plot_height(0.05, 10).height, 1.3010299956639813);
}

TEST(PlotHeight, OtherTailIsOneMinusP) {
    // p counts replicates above the observed statistic and half the ties, so
    // the other tail (below, and half the ties) is exactly 1 - p.
    struct tail_case {
        double p, other;
    };
    for (const tail_case& c : {tail_case{0, 1}, {1, 0}, {0.875, 0.125}, {0.5, 0.5}}) {
        EXPECT_EQ(other_tail(c.p), c.other) << c.p;
    }
    // p = 1 puts the other tail at the floor: every replicate lay above.
    EXPECT_TRUE(plot_height(other_tail(1), 4).at_floor);
}

TEST(AxisScale, StepsTicksAndLabels) {
    EXPECT_EQ(nice_step(4.2, 5), 1);
    EXPECT_EQ(nice_step(450, 6), 100);
    EXPECT_DOUBLE_EQ(nice_step(0.27, 5), 0.1);
    EXPECT_DOUBLE_EQ(nice_step(0.23, 5), 0.05);
    EXPECT_EQ(nice_step(11, 5), 2.5);
    // Whole multiples of the step: no drift and no tick lost at an end.
    const std::vector<double> ticks = ticks_within(10.19, 10.6, 0.1);
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(tick_label(ticks[0], 0.1), "10.2");
    EXPECT_EQ(tick_label(ticks[4], 0.1), "10.6");
    EXPECT_EQ(tick_label(-1e-17, 0.5), "0.0");  // not "-0.0"
    EXPECT_EQ(tick_label(7.5, 2.5), "7.5");
    EXPECT_EQ(tick_label(200, 100), "200");
    EXPECT_EQ(unit_for_span(300000, 400000).name, "kb");
    EXPECT_EQ(unit_for_span(300000, 10500000).name, "Mb");
    EXPECT_EQ(unit_for_span(2e6, 2e6).name, "Mb");
}

run_results haplotypes_of(const std::vector<std::vector<int>>& alleles) {
    run_results results;
    results.marker_count = static_cast<int>(alleles.front().size());
    for (const std::vector<int>& a : alleles)
        results.haplotypes.push_back({static_cast<int>(results.haplotypes.size()) + 1, a, 0.5});
    return results;
}

TEST(HaplotypeLabels, KeepEveryMarkerInOneColumn) {
    const std::vector<marker_info> two(2), ten(10);
    EXPECT_EQ(haplotype_labels(haplotypes_of({{0, 1}, {1, 1}}), two), (std::vector<std::string>{"01", "11"}));
    // A two-digit code widens its marker's column and puts blanks between markers.
    EXPECT_EQ(haplotype_labels(haplotypes_of({{0, 1}, {1, 12}}), two), (std::vector<std::string>{"0 1", "1 12"}));
    EXPECT_EQ(haplotype_labels(haplotypes_of({{12, 0}, {1, 1}}), two), (std::vector<std::string>{"12 0", "1  1"}));
    EXPECT_EQ(haplotype_labels(haplotypes_of({{0, 1, 1, 0, 1, 0, 0, 0, 1, 1}}), ten),
              (std::vector<std::string>{"01101 00011"}));
    std::vector<marker_info> named(2);
    named[0].allele_name = {"A", "G"};
    named[1].allele_name = {"C", "TT"};
    EXPECT_EQ(haplotype_labels(haplotypes_of({{0, 1}, {1, 0}}), named), (std::vector<std::string>{"A TT", "G C"}));
}

plot_inputs fixture_inputs() {
    plot_inputs inputs;
    inputs.results_path = inputs.haplotypes_path = "results.txt";
    inputs.replicate_count = 4;
    inputs.results = parse_run_results("results.txt", testing::fixture_results, 2);
    inputs.markers.resize(2);
    inputs.markers[0] = {"rs7", 100000, {}, 1};
    inputs.markers[1] = {"", 150000, {}, 0};
    return inputs;
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(PvalueChart, MarksTheFloorAndShowsTheOtherTailOnHover) {
    const std::string svg = pvalue_plot_svg(fixture_inputs());
    EXPECT_EQ(count_of(svg,
                       "<title>rs7 (marker 1) at 100,000 bp: p = 0 (no replicate reached the observed "
                       "statistic), drawn at 1/(2R) = 0.125</title>"),
              1);
    EXPECT_EQ(count_of(svg,
                       "<title>rs7 (marker 1) at 100,000 bp: 1 \u2212 p = 1, \u2212log\u2081\u2080(1 \u2212 p) = "
                       "0.00</title>"),
              1);
    EXPECT_EQ(count_of(svg,
                       "<title>marker 2 at 150,000 bp: 1 \u2212 p = 0.125, \u2212log\u2081\u2080(1 \u2212 p) = "
                       "0.90</title>"),
              1);
    EXPECT_EQ(count_of(svg, ">p = 0, drawn at 1/(2R)</text>"), 1);
    EXPECT_EQ(count_of(svg, ">= 0.125 for R = 4</text>"), 1);
    EXPECT_EQ(count_of(svg, ">overall p = 0.125</text>"), 2);  // the line's label and the legend
    EXPECT_EQ(count_of(svg, ">Position (kb)</text>"), 1);

    // Without a p-value of 0 in either tail the floor has no legend entry.
    plot_inputs inputs = fixture_inputs();
    inputs.results.marker_pvalue = {0.25, 0.5};
    EXPECT_EQ(count_of(pvalue_plot_svg(inputs), "drawn at 1/(2R)"), 0);
}

TEST(PvalueChart, WithTheTableTheLowerTailAndTheLevelComeFromIt) {
    plot_inputs inputs = fixture_inputs();
    // Marker 2's lower tail unlike 1 - p shows that the chart takes the table's.
    inputs.table = pvalue_table{{0.6, -0.4}, {{0, 1, 0}, {0.875, 0.25, 0.5}}, {0, 0.5, 0}};
    const std::string svg = pvalue_plot_svg(inputs);
    EXPECT_EQ(count_of(svg, "<title>marker 2 at 150,000 bp: lower p = 0.25, \u2212log\u2081\u2080(lower p) = 0.60; "
                            "upper p = 0.875, two-sided p = 0.5</title>"),
              1);
    // A two-sided 0 stands for a value below 1/R, not 1/(2R).
    EXPECT_EQ(count_of(svg, ">overall two-sided p = 0, drawn at 1/R</text>"), 1);
    EXPECT_EQ(count_of(svg, ">overall two-sided p = 0</text>"), 1);
}

TEST(FrequencyChart, OneBarPerHaplotypeInReportOrder) {
    const std::string svg = frequency_plot_svg(fixture_inputs());
    EXPECT_EQ(count_of(svg, "<rect x="), 3);
    const std::size_t first = svg.find("<title>haplotype 1: 0 1, frequency 0.500000</title>");
    const std::size_t second = svg.find("<title>haplotype 2: 1 12, frequency 0.375000</title>");
    const std::size_t third = svg.find("<title>haplotype 3: 0 0, frequency 0.125000</title>");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

}  // namespace
}  // namespace hapshare::plot
