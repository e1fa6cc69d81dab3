#pragma once
// What the charts of -log10 p share: the frame that maps values to the
// canvas, the axes with their ticks and labels, dashed levels, and the marks
// drawn for points.
#include <string>
#include <string_view>

#include "plot/svg_writer.h"

namespace hapshare::plot {

inline constexpr const char* axis_colour = "#333333";
inline constexpr const char* note_colour = "#666666";
inline constexpr const char* minus_log10_p = "\u2212log\u2081\u2080 p";

// The rectangle of the canvas that holds a chart's data.
struct plot_area {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// A chart's scales: x in axis units (a value is divided by `per_unit` first:
// base pairs per kb or Mb, or 1), from x_lo to x_hi across the area; y from 0
// at the bottom to y_hi at the top.
struct chart_frame {
    plot_area area;
    double x_lo = 0, x_hi = 1;
    double y_hi = 1;
    double per_unit = 1;

    double x(double value) const {
        return area.left + (value / per_unit - x_lo) / (x_hi - x_lo) * (area.right - area.left);
    }
    double y(double height) const { return area.bottom - height / y_hi * (area.bottom - area.top); }
};

// The top of a -log10 p axis for data up to `top_height`: 6% above it,
// rounded up to a step of about five ticks.
double rounded_top(double top_height);

// Grid lines and ticks of both axes, the axis lines, and their labels.
void add_axes(svg_canvas& canvas, const chart_frame& f, std::string_view x_label, std::string_view y_label);

// A dashed level across the area at canvas height y, with a label above one end.
void add_level(svg_canvas& canvas, const chart_frame& f, double y, const char* colour, const char* dashes,
               std::string_view label, bool label_left);

// A legend's column: each entry has its symbol drawn at (symbol_x(), y) by
// the caller, then up to three lines of text beside it, the first in the
// main style and the others as notes; entry() moves y to the next entry.
struct legend_column {
    svg_canvas& canvas;
    double left = 0;
    double y = 0;

    double symbol_x() const { return left + 10; }
    void entry(std::string_view first, std::string_view second = {}, std::string_view third = {});
};

// Filled with a white rim.
std::string fill_style(const char* colour);
// An open triangle pointing up: the true height lies at or above it.
void add_floor_mark(svg_canvas& canvas, double x, double y, const char* colour, std::string_view title);
void add_diamond(svg_canvas& canvas, double x, double y, const std::string& style, std::string_view title);

}  // namespace hapshare::plot
