#pragma once
// A small SVG writer: elements are appended as text to a canvas of fixed
// size; the document adds the header and a white background.
#include <string>
#include <string_view>

namespace hapshare::plot {

inline constexpr const char* sans_font = "DejaVu Sans, Helvetica, Arial, sans-serif";
inline constexpr const char* mono_font = "DejaVu Sans Mono, Menlo, Consolas, monospace";

struct svg_canvas {
    double width = 0;
    double height = 0;
    std::string body;
};

// Text made safe for element content and attribute values.
std::string svg_escape(std::string_view text);
// A coordinate with at most two decimals ("12.5", "300").
std::string svg_number(double value);

// ` name="value"`, escaped.
std::string attribute(std::string_view name, std::string_view value);
std::string attribute(std::string_view name, double value);

// <name attributes/>, or with a <title> child (shown on hover) when `title`
// is not empty.
void add_element(svg_canvas& canvas, std::string_view name, const std::string& attributes, std::string_view title = {});
void add_line(svg_canvas& canvas, double x1, double y1, double x2, double y2, const std::string& style);
// `attributes` usually set font-size, text-anchor, fill.
void add_text(svg_canvas& canvas, double x, double y, std::string_view text, const std::string& attributes);
void open_group(svg_canvas& canvas, const std::string& attributes, std::string_view title = {});
void close_group(svg_canvas& canvas);

std::string svg_document(const svg_canvas& canvas);

}  // namespace hapshare::plot
