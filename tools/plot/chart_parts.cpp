/*
 * Draws the pieces of a chart by appending lines, texts and polygons to the svg_canvas it is
 * given. A caller fixes a chart_frame first, with rounded_top for its upper end, and then adds
 * axes, levels, marks and legend entries that are placed by it. SVG paints in the order of the
 * calls, so what is added later covers what came before.
 */
#include "plot/chart_parts.h"

#include <cmath>

#include "plot/axis_scale.h"

namespace hapshare::plot {

double rounded_top(double top_height) {
    const double wanted = top_height * 1.06;
    const double step = nice_step(wanted, 5);
    // A top height of 7.3 gives wanted 7.738 and a step of 2, and ceil(3.869) = 4 steps put the
    // top at 8. A height of 0 must not get here, since nice_step takes a logarithm.
    return step * std::ceil(wanted / step);
}

void add_axes(svg_canvas& canvas, const chart_frame& f, std::string_view x_label, std::string_view y_label) {
    const plot_area& a = f.area;
    const std::string grid = attribute("stroke", "#e4e4e4") + attribute("stroke-width", 1);
    const std::string axis = attribute("stroke", axis_colour) + attribute("stroke-width", 1.2);
    const std::string tick_text = attribute("font-size", 12) + attribute("fill", axis_colour);

    const double y_step = nice_step(f.y_hi, 5);
    for (double v : ticks_within(0, f.y_hi, y_step)) {
        const double y = f.y(v);
        // No grid line at 0: the x axis line, added below, runs there.
        if (v > 0) add_line(canvas, a.left, y, a.right, y, grid);
        add_line(canvas, a.left - 5, y, a.left, y, axis);
        add_text(canvas, a.left - 8, y + 4, tick_label(v, y_step), tick_text + attribute("text-anchor", "end"));
    }
    const double x_step = nice_step(f.x_hi - f.x_lo, 6);
    for (double v : ticks_within(f.x_lo, f.x_hi, x_step)) {
        // The ticks are in axis units (kb, Mb) already. f.x() would divide them by per_unit a
        // second time, so the scale is written out here without that division.
        const double x = a.left + (v - f.x_lo) / (f.x_hi - f.x_lo) * (a.right - a.left);
        add_line(canvas, x, a.bottom, x, a.bottom + 5, axis);
        add_text(canvas, x, a.bottom + 20, tick_label(v, x_step), tick_text + attribute("text-anchor", "middle"));
    }
    // The axis lines come after the grid so that they are painted over the ends of the grid lines.
    add_line(canvas, a.left, a.top, a.left, a.bottom, axis);
    add_line(canvas, a.left, a.bottom, a.right, a.bottom, axis);

    const std::string label =
        attribute("font-size", 14) + attribute("fill", axis_colour) + attribute("text-anchor", "middle");
    add_text(canvas, (a.left + a.right) / 2, a.bottom + 46, x_label, label);
    const double mid = (a.top + a.bottom) / 2, label_x = a.left - 54;
    // The rotation is about the text's own anchor point. Text and rotation must use the same
    // label_x and mid, or the label swings away from the middle of the axis.
    add_text(canvas, label_x, mid, y_label,
             label + attribute("transform", "rotate(-90 " + svg_number(label_x) + " " + svg_number(mid) + ")"));
}

void add_level(svg_canvas& canvas, const chart_frame& f, double y, const char* colour, const char* dashes,
               std::string_view label, bool label_left) {
    add_line(canvas, f.area.left, y, f.area.right, y,
             attribute("stroke", colour) + attribute("stroke-width", 1.3) + attribute("stroke-dasharray", dashes));
    add_text(canvas, label_left ? f.area.left + 6 : f.area.right - 6, y - 5, label,
             attribute("font-size", 11) + attribute("fill", colour) +
                 attribute("text-anchor", label_left ? "start" : "end"));
}

void legend_column::entry(std::string_view first, std::string_view second, std::string_view third) {
    const std::string main_text = attribute("font-size", 12) + attribute("fill", "#222222");
    const std::string note = attribute("font-size", 10.5) + attribute("fill", note_colour);
    const double text_x = left + 26;
    add_text(canvas, text_x, y + 4, first, main_text);
    if (!second.empty()) add_text(canvas, text_x, y + 18, second, note);
    if (!third.empty()) add_text(canvas, text_x, y + 31, third, note);
    // The advance follows the lines of text drawn: 26 for one, 38 for two, 51 for three. The
    // symbol must be drawn before this call, as y belongs to the next entry afterwards.
    y += second.empty() ? 26 : third.empty() ? 38 : 51;
}

std::string fill_style(const char* colour) {
    return attribute("fill", colour) + attribute("stroke", "white") + attribute("stroke-width", 0.8);
}

void add_floor_mark(svg_canvas& canvas, double x, double y, const char* colour, std::string_view title) {
    // Canvas y grows downward, so the apex is at y - 6 and the base at y + 4.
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

}  // namespace hapshare::plot
