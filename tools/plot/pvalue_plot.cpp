/*
 * Draws the p-values of one run as an SVG chart, with -log10 of each value over the marker's
 * position. pvalue_plot_svg first turns the p-values into heights, because the tallest sets the
 * vertical scale, and only then builds the chart_frame that maps positions and heights to the
 * canvas. Title, axes, level lines, points, position ticks and legend are then added to one shared
 * svg_canvas, later elements painting over earlier ones. Whether inputs.table is present decides
 * where the lower tail and the overall level come from, and the wording of legend and hover titles
 * switches with it.
 */
#include "plot/pvalue_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "plot/axis_scale.h"
#include "plot/chart_parts.h"
#include "plot/number_text.h"
#include "plot/svg_writer.h"

namespace hapshare::plot {

namespace {

constexpr double canvas_width = 980, canvas_height = 520;
// SVG y grows downwards, so plot_top is the smaller number. The strip right of plot_right is kept
// for the legend, which starts 24 units further on.
constexpr double plot_left = 84, plot_top = 78, plot_right = 704, plot_bottom = 448;
constexpr double legend_left = 728;
constexpr const char* tail_colour = "#1f5fa8";
constexpr const char* other_colour = "#d9730d";
// Used for the overall line when there is a results table. Without one that line shows the test's
// own tail and takes tail_colour.
constexpr const char* two_sided_colour = "#6a3d9a";
constexpr const char* threshold_colour = "#c62828";

void add_point(svg_canvas& canvas, double x, double y, bool other, bool at_floor, std::string_view title) {
    const char* colour = other ? other_colour : tail_colour;
    // The floor mark replaces the shape of either series, so colour alone then tells the two tails
    // apart.
    if (at_floor)
        add_floor_mark(canvas, x, y, colour, title);
    else if (other)
        add_diamond(canvas, x, y, fill_style(colour), title);
    else
        add_element(canvas, "circle",
                    attribute("cx", x) + attribute("cy", y) + attribute("r", 4.5) + fill_style(colour), title);
}

// The markers' span, padded, in kb or Mb.
chart_frame make_frame(const plot_inputs& inputs, double top_height, position_unit& unit) {
    const std::vector<marker_info>& markers = inputs.markers;
    // Needs at least one marker, since the span grows from the first. All positions are visited
    // because nothing here relies on their order.
    double lo = markers.front().position_bp, hi = lo;
    for (const marker_info& marker : markers) {
        lo = std::min(lo, marker.position_bp);
        hi = std::max(hi, marker.position_bp);
    }
    chart_frame f;
    f.area = {plot_left, plot_top, plot_right, plot_bottom};
    unit = unit_for_span(hi - lo, std::max(std::fabs(lo), std::fabs(hi)));
    f.per_unit = unit.bp_per_unit;
    // Markers from 100,000 to 600,000 bp get 20,000 bp on each side. When all markers share one
    // position the span is 0, and a fixed 1000 bp keeps the frame from having zero width.
    const double pad = hi > lo ? 0.04 * (hi - lo) : 1000;
    f.x_lo = (lo - pad) / f.per_unit;
    f.x_hi = (hi + pad) / f.per_unit;
    f.y_hi = rounded_top(top_height);
    return f;
}

void add_legend(svg_canvas& canvas, const plot_inputs& inputs, bool any_floor) {
    const double floor = 1.0 / (2.0 * inputs.replicate_count);
    const std::string note = attribute("font-size", 10.5) + attribute("fill", note_colour);
    legend_column legend{canvas, legend_left, plot_top + 8};
    // A reference, not a copy: symbols drawn at y follow the column as entries are added, so each
    // symbol must be drawn before its own entry().
    double& y = legend.y;
    const double symbol_x = legend.symbol_x();
    auto entry = [&](std::string_view first, std::string_view second, std::string_view third = {}) {
        legend.entry(first, second, third);
    };
    // The colours and dash patterns passed here must match those given to add_level in
    // pvalue_plot_svg, or the legend would describe lines that are not in the chart.
    auto dash = [&](const char* colour, const char* dashes) {
        add_line(canvas, symbol_x - 9, y, symbol_x + 9, y,
                 attribute("stroke", colour) + attribute("stroke-width", 1.5) + attribute("stroke-dasharray", dashes));
    };

    // Null means the run has no results table; the tests below use the pointer as that switch.
    const pvalue_table* table = inputs.table ? &*inputs.table : nullptr;
    add_element(canvas, "circle",
                attribute("cx", symbol_x) + attribute("cy", y) + attribute("r", 4.5) + fill_style(tail_colour));
    entry(table ? "upper p, the upper tail" : "p, the test's tail", "high-trait children share more");
    add_diamond(canvas, symbol_x, y, fill_style(other_colour), {});
    if (table)
        entry("lower p, the lower tail", "high-trait children share less");
    else
        entry("1 \u2212 p, the other tail", "an effect in the opposite direction");
    if (any_floor) {
        add_floor_mark(canvas, symbol_x, y, "#444444", {});
        entry("p = 0, drawn at 1/(2R)",
              "= " + short_pvalue(floor) + " for R = " + std::to_string(inputs.replicate_count));
    }
    if (table) {
        dash(two_sided_colour, "7,3,2,3");
        entry("overall two-sided p = " + short_pvalue(table->overall.two_sided), "the one to read for a scan with",
              "no direction given in advance");
        // The overall upper and lower values get no dash symbol because only the two-sided level
        // is drawn as a line.
        entry("overall upper p = " + short_pvalue(table->overall.upper), "from the maximum over markers");
        entry("overall lower p = " + short_pvalue(table->overall.lower), "from the minimum over markers");
    } else {
        dash(tail_colour, "7,3,2,3");
        entry("overall p = " + short_pvalue(inputs.results.overall_pvalue), "from the maximum over markers");
    }
    dash(threshold_colour, "6,4");
    entry("p = 0.05", {});
    add_line(canvas, symbol_x, y - 6, symbol_x, y + 2, attribute("stroke", "#888888") + attribute("stroke-width", 1.2));
    entry("a marker's position", {});
    add_text(canvas, legend_left, y + 6,
             table ? "Hover a point for its marker and both tails." : "Hover a point for its marker.", note);
}

}  // namespace

plotted_pvalue plot_height(double p, int replicate_count) {
    if (p <= 0) return {std::log10(2.0 * replicate_count), true};
    return {p >= 1 ? 0.0 : -std::log10(p), false};  // no "-0.00" for p = 1
}

// p = 1 gives exactly 0, which plot_height then puts at the floor, and p = 0 gives 1, at height 0.
double other_tail(double p) { return p >= 1 ? 0 : 1 - p; }

std::string short_pvalue(double p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", p);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    // The text contains a decimal point, so the trimming above stops there at the latest:
    // "1.000000" becomes "1." and then "1", and zeros before the point are not touched.
    if (out.back() == '.') out.pop_back();
    // For R = 5,000,000 the floor 1/(2R) is 0.0000001, which "%.6f" turns into zeros; this prints
    // "1e-07" instead, so a non-zero value does not read as 0.
    if (out == "0" && p > 0) {  // below the six printed decimals: 1/(2R) for a large R
        std::snprintf(text, sizeof text, "%.2g", p);
        out = text;
    }
    return out;
}

std::string pvalue_plot_svg(const plot_inputs& inputs) {
    const int m = inputs.results.marker_count;
    const int r = inputs.replicate_count;
    const pvalue_table* table = inputs.table ? &*inputs.table : nullptr;
    // Without the table the lower tail is 1 - p, and the overall level is the upper tail's.
    auto lower_tail = [&](std::size_t k) {
        return table ? table->marker[k].lower : other_tail(inputs.results.marker_pvalue[k]);
    };
    const double overall_value = table ? table->overall.two_sided : inputs.results.overall_pvalue;
    std::vector<plotted_pvalue> tail(static_cast<std::size_t>(m)), other(static_cast<std::size_t>(m));
    plotted_pvalue overall = plot_height(overall_value, r);
    // A two-sided 0 doubles a tail below 1/(2R): the smallest non-zero value it stands for is 1/R.
    if (table && overall.at_floor) overall.height = std::log10(static_cast<double>(r));
    const double threshold = -std::log10(0.05);
    // Starting from the threshold, -log10(0.05) = 1.30, keeps that line inside the frame even when
    // all p-values are large.
    double top = std::max(threshold, overall.height);
    bool any_floor = overall.at_floor;
    for (int i = 0; i < m; ++i) {
        // The upper tail comes from the output file even when a table exists; parse_pvalue_table
        // has stopped the run unless both agree to six decimals.
        const double p = inputs.results.marker_pvalue[static_cast<std::size_t>(i)];
        tail[static_cast<std::size_t>(i)] = plot_height(p, r);
        other[static_cast<std::size_t>(i)] = plot_height(lower_tail(static_cast<std::size_t>(i)), r);
        // Both tails enter the maximum, so one vertical scale fits both series.
        for (const plotted_pvalue& v : {tail[static_cast<std::size_t>(i)], other[static_cast<std::size_t>(i)]}) {
            top = std::max(top, v.height);
            any_floor = any_floor || v.at_floor;
        }
    }
    position_unit unit;
    // Built only now because top is final after the loop; make_frame also fills unit, which the
    // axis title below needs.
    const chart_frame f = make_frame(inputs, top, unit);

    svg_canvas canvas{canvas_width, canvas_height, {}};
    add_text(canvas, plot_left, 32, "Haplotype-sharing test along the region",
             attribute("font-size", 18) + attribute("font-weight", "bold") + attribute("fill", "#222222"));
    const std::string file = std::filesystem::path(inputs.results_path).filename().string();
    add_text(canvas, plot_left, 54,
             file + ": " + std::to_string(m) + (m == 1 ? " marker, " : " markers, ") + std::to_string(r) +
                 (r == 1 ? " replicate" : " replicates") +
                 (table ? "; upper tail: high-trait children share more, lower tail: less; ties count one half"
                        : "; one-sided p-values, ties count one half"),
             attribute("font-size", 12.5) + attribute("fill", note_colour));
    add_axes(canvas, f, "Position (" + unit.name + ")", minus_log10_p);

    add_level(canvas, f, f.y(threshold), threshold_colour, "6,4", "p = 0.05", false);
    const std::string overall_name = table ? "overall two-sided p" : "overall p";
    // At the floor the label has to name the height chosen above: 1/R for the two-sided value,
    // 1/(2R) for the one-sided value.
    add_level(canvas, f, f.y(overall.height), table ? two_sided_colour : tail_colour, "7,3,2,3",
              overall_name + (!overall.at_floor ? " = " + short_pvalue(overall_value)
                              : table           ? " = 0, drawn at 1/R"
                                                : " = 0, drawn at 1/(2R)"),
              true);

    const std::string floor_at = "drawn at 1/(2R) = " + short_pvalue(1.0 / (2.0 * r));
    // SVG paints in document order, so series 1, the other tail, goes first and series 0 covers it
    // where points overlap.
    for (int series = 1; series >= 0; --series) {  // the test's tail on top
        for (int i = 0; i < m; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // Indexing the markers by the results' marker count relies on the two having been
            // matched when the inputs were loaded.
            const marker_info& marker = inputs.markers[k];
            const double p = inputs.results.marker_pvalue[k];
            const double value = series == 0 ? p : lower_tail(k);
            const plotted_pvalue& v = series == 0 ? tail[k] : other[k];
            const std::string name = table ? (series == 0 ? "upper p" : "lower p") : (series == 0 ? "p" : "1 \u2212 p");
            std::string title =
                marker_label(marker, i + 1) + " at " + format_position(marker.position_bp) + ": " + name;
            // A point at the floor has a height that does not follow from its value, so its title
            // states the 0 and where it is drawn instead of a logarithm. Other points show both,
            // such as 0.05 and 1.30.
            if (v.at_floor)
                title += series == 0 ? " = 0 (no replicate reached the observed statistic), " + floor_at
                                     : " = 0 (every replicate lay above the observed statistic), " + floor_at;
            else
                title +=
                    " = " + short_pvalue(value) + ", \u2212log\u2081\u2080(" + name + ") = " + two_decimals(v.height);
            // Adds the opposite tail of the same marker, so either point of a pair shows both
            // tails and the two-sided value.
            if (table)
                title += std::string("; ") + (series == 0 ? "lower p = " : "upper p = ") +
                         short_pvalue(series == 0 ? lower_tail(k) : p) +
                         ", two-sided p = " + short_pvalue(table->marker[k].two_sided);
            add_point(canvas, f.x(marker.position_bp), f.y(v.height), series == 1, v.at_floor, title);
        }
    }
    // A loop of its own gives each marker one tick although it has two points. The tick ends 1
    // unit above the lower edge of the plot, and its title gives the marker's name and position
    // without a p-value.
    for (int i = 0; i < m; ++i) {
        const marker_info& marker = inputs.markers[static_cast<std::size_t>(i)];
        const double x = f.x(marker.position_bp);
        add_element(canvas, "line",
                    attribute("x1", x) + attribute("y1", plot_bottom - 7) + attribute("x2", x) +
                        attribute("y2", plot_bottom - 1) + attribute("stroke", "#888888") +
                        attribute("stroke-width", 1.2),
                    marker_label(marker, i + 1) + " at " + format_position(marker.position_bp));
    }
    add_legend(canvas, inputs, any_floor);
    return svg_document(canvas);
}

}  // namespace hapshare::plot
