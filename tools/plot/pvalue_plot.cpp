#include "plot/pvalue_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "plot/axis_scale.h"
#include "plot/svg_writer.h"

namespace hapshare::plot {

namespace {

constexpr double canvas_width = 980, canvas_height = 520;
constexpr double plot_left = 84, plot_top = 78, plot_right = 704, plot_bottom = 448;
constexpr double legend_left = 728;
constexpr const char* tail_colour = "#1f5fa8";
constexpr const char* other_colour = "#d9730d";
constexpr const char* two_sided_colour = "#6a3d9a";
constexpr const char* threshold_colour = "#c62828";
constexpr const char* axis_colour = "#333333";
constexpr const char* note_colour = "#666666";
constexpr const char* minus_log10_p = "\u2212log\u2081\u2080 p";

struct frame {
    double x_lo, x_hi;  // axis units (kb or Mb)
    double y_hi;        // -log10 p at the top
    position_unit unit;

    double x(double position_bp) const {
        return plot_left + (position_bp / unit.bp_per_unit - x_lo) / (x_hi - x_lo) * (plot_right - plot_left);
    }
    double y(double height) const { return plot_bottom - height / y_hi * (plot_bottom - plot_top); }
};

// "10,206,903 bp"; a fraction of a base pair, should a file give one, keeps one decimal.
std::string format_position(double position_bp) {
    char text[64];
    const bool whole = position_bp == std::round(position_bp) && std::fabs(position_bp) < 1e15;
    std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", std::fabs(position_bp));
    std::string digits = text;
    const std::size_t point = digits.find('.');
    std::string out = point == std::string::npos ? "" : digits.substr(point);
    std::string whole_part = digits.substr(0, point);
    for (std::size_t n = 0; n < whole_part.size(); ++n) {
        if (n > 0 && n % 3 == 0) out.insert(0, 1, ',');
        out.insert(0, 1, whole_part[whole_part.size() - 1 - n]);
    }
    return (position_bp < 0 ? "-" : "") + out + " bp";
}

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string fill_style(const char* colour) {
    return attribute("fill", colour) + attribute("stroke", "white") + attribute("stroke-width", 0.8);
}

// Open triangle (pointing up: the true -log10 p lies at or above it).
void add_floor_mark(svg_canvas& canvas, double x, double y, const char* colour, std::string_view title) {
    const std::string points = svg_number(x) + "," + svg_number(y - 6) + " " + svg_number(x - 5.5) + "," +
                               svg_number(y + 4) + " " + svg_number(x + 5.5) + "," + svg_number(y + 4);
    add_element(canvas, "polygon",
                attribute("points", points) + attribute("fill", "white") + attribute("stroke", colour) +
                    attribute("stroke-width", 1.6),
                title);
}

void add_diamond(svg_canvas& canvas, double x, double y, const std::string& style, std::string_view title) {
    const double r = 5.2;
    const std::string points = svg_number(x) + "," + svg_number(y - r) + " " + svg_number(x + r) + "," + svg_number(y) +
                               " " + svg_number(x) + "," + svg_number(y + r) + " " + svg_number(x - r) + "," +
                               svg_number(y);
    add_element(canvas, "polygon", attribute("points", points) + style, title);
}

void add_point(svg_canvas& canvas, double x, double y, bool other, bool at_floor, std::string_view title) {
    const char* colour = other ? other_colour : tail_colour;
    if (at_floor)
        add_floor_mark(canvas, x, y, colour, title);
    else if (other)
        add_diamond(canvas, x, y, fill_style(colour), title);
    else
        add_element(canvas, "circle",
                    attribute("cx", x) + attribute("cy", y) + attribute("r", 4.5) + fill_style(colour), title);
}

frame make_frame(const plot_inputs& inputs, double top_height) {
    const std::vector<marker_info>& markers = inputs.markers;
    double lo = markers.front().position_bp, hi = lo;
    for (const marker_info& marker : markers) {
        lo = std::min(lo, marker.position_bp);
        hi = std::max(hi, marker.position_bp);
    }
    frame f;
    f.unit = unit_for_span(hi - lo, std::max(std::fabs(lo), std::fabs(hi)));
    const double pad = hi > lo ? 0.04 * (hi - lo) : 1000;
    f.x_lo = (lo - pad) / f.unit.bp_per_unit;
    f.x_hi = (hi + pad) / f.unit.bp_per_unit;
    const double wanted = top_height * 1.06;
    const double step = nice_step(wanted, 5);
    f.y_hi = step * std::ceil(wanted / step);
    return f;
}

void add_axes(svg_canvas& canvas, const frame& f) {
    const std::string grid = attribute("stroke", "#e4e4e4") + attribute("stroke-width", 1);
    const std::string axis = attribute("stroke", axis_colour) + attribute("stroke-width", 1.2);
    const std::string tick_text = attribute("font-size", 12) + attribute("fill", axis_colour);

    const double y_step = nice_step(f.y_hi, 5);
    for (double v : ticks_within(0, f.y_hi, y_step)) {
        const double y = f.y(v);
        if (v > 0) add_line(canvas, plot_left, y, plot_right, y, grid);
        add_line(canvas, plot_left - 5, y, plot_left, y, axis);
        add_text(canvas, plot_left - 8, y + 4, tick_label(v, y_step), tick_text + attribute("text-anchor", "end"));
    }
    const double x_step = nice_step(f.x_hi - f.x_lo, 6);
    for (double v : ticks_within(f.x_lo, f.x_hi, x_step)) {
        const double x = plot_left + (v - f.x_lo) / (f.x_hi - f.x_lo) * (plot_right - plot_left);
        add_line(canvas, x, plot_bottom, x, plot_bottom + 5, axis);
        add_text(canvas, x, plot_bottom + 20, tick_label(v, x_step), tick_text + attribute("text-anchor", "middle"));
    }
    add_line(canvas, plot_left, plot_top, plot_left, plot_bottom, axis);
    add_line(canvas, plot_left, plot_bottom, plot_right, plot_bottom, axis);

    const std::string label =
        attribute("font-size", 14) + attribute("fill", axis_colour) + attribute("text-anchor", "middle");
    add_text(canvas, (plot_left + plot_right) / 2, plot_bottom + 46, "Position (" + f.unit.name + ")", label);
    const double mid = (plot_top + plot_bottom) / 2;
    add_text(canvas, 30, mid, minus_log10_p, label + attribute("transform", "rotate(-90 30 " + svg_number(mid) + ")"));
}

// A dashed level across the plot with a label above one end.
void add_level(svg_canvas& canvas, double y, const char* colour, const char* dashes, std::string_view label,
               bool label_left) {
    add_line(canvas, plot_left, y, plot_right, y,
             attribute("stroke", colour) + attribute("stroke-width", 1.3) + attribute("stroke-dasharray", dashes));
    add_text(canvas, label_left ? plot_left + 6 : plot_right - 6, y - 5, label,
             attribute("font-size", 11) + attribute("fill", colour) +
                 attribute("text-anchor", label_left ? "start" : "end"));
}

void add_legend(svg_canvas& canvas, const plot_inputs& inputs, bool any_floor) {
    const double floor = 1.0 / (2.0 * inputs.replicate_count);
    const std::string main_text = attribute("font-size", 12) + attribute("fill", "#222222");
    const std::string note = attribute("font-size", 10.5) + attribute("fill", note_colour);
    double y = plot_top + 8;
    const double symbol_x = legend_left + 10, text_x = legend_left + 26;
    auto entry = [&](std::string_view first, std::string_view second, std::string_view third = {}) {
        add_text(canvas, text_x, y + 4, first, main_text);
        if (!second.empty()) add_text(canvas, text_x, y + 18, second, note);
        if (!third.empty()) add_text(canvas, text_x, y + 31, third, note);
        y += second.empty() ? 26 : third.empty() ? 38 : 51;
    };
    auto dash = [&](const char* colour, const char* dashes) {
        add_line(canvas, symbol_x - 9, y, symbol_x + 9, y,
                 attribute("stroke", colour) + attribute("stroke-width", 1.5) + attribute("stroke-dasharray", dashes));
    };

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

double other_tail(double p) { return p >= 1 ? 0 : 1 - p; }

std::string short_pvalue(double p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", p);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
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
    double top = std::max(threshold, overall.height);
    bool any_floor = overall.at_floor;
    for (int i = 0; i < m; ++i) {
        const double p = inputs.results.marker_pvalue[static_cast<std::size_t>(i)];
        tail[static_cast<std::size_t>(i)] = plot_height(p, r);
        other[static_cast<std::size_t>(i)] = plot_height(lower_tail(static_cast<std::size_t>(i)), r);
        for (const plotted_pvalue& v : {tail[static_cast<std::size_t>(i)], other[static_cast<std::size_t>(i)]}) {
            top = std::max(top, v.height);
            any_floor = any_floor || v.at_floor;
        }
    }
    const frame f = make_frame(inputs, top);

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
    add_axes(canvas, f);

    add_level(canvas, f.y(threshold), threshold_colour, "6,4", "p = 0.05", false);
    const std::string overall_name = table ? "overall two-sided p" : "overall p";
    add_level(canvas, f.y(overall.height), table ? two_sided_colour : tail_colour, "7,3,2,3",
              overall_name + (!overall.at_floor ? " = " + short_pvalue(overall_value)
                              : table           ? " = 0, drawn at 1/R"
                                                : " = 0, drawn at 1/(2R)"),
              true);

    const std::string floor_at = "drawn at 1/(2R) = " + short_pvalue(1.0 / (2.0 * r));
    for (int series = 1; series >= 0; --series) {  // the test's tail on top
        for (int i = 0; i < m; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const marker_info& marker = inputs.markers[k];
            const double p = inputs.results.marker_pvalue[k];
            const double value = series == 0 ? p : lower_tail(k);
            const plotted_pvalue& v = series == 0 ? tail[k] : other[k];
            const std::string name = table ? (series == 0 ? "upper p" : "lower p") : (series == 0 ? "p" : "1 \u2212 p");
            std::string title =
                marker_label(marker, i + 1) + " at " + format_position(marker.position_bp) + ": " + name;
            if (v.at_floor)
                title += series == 0 ? " = 0 (no replicate reached the observed statistic), " + floor_at
                                     : " = 0 (every replicate lay above the observed statistic), " + floor_at;
            else
                title +=
                    " = " + short_pvalue(value) + ", \u2212log\u2081\u2080(" + name + ") = " + two_decimals(v.height);
            if (table)
                title += std::string("; ") + (series == 0 ? "lower p = " : "upper p = ") +
                         short_pvalue(series == 0 ? lower_tail(k) : p) +
                         ", two-sided p = " + short_pvalue(table->marker[k].two_sided);
            add_point(canvas, f.x(marker.position_bp), f.y(v.height), series == 1, v.at_floor, title);
        }
    }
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
