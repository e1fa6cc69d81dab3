/*
 * Builds SVG as plain text. The element functions append to the canvas body in call order, so
 * later shapes paint over earlier ones. Coordinates go through svg_number and free text through
 * svg_escape, while ready-made attribute strings are inserted as they come. svg_document wraps the
 * finished body and leaves the canvas unchanged.
 */
#include "plot/svg_writer.h"

#include <cmath>
#include <cstdio>

namespace hapshare::plot {

std::string svg_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Reads from `text` and writes to `out`, so the & of an entity just written is never escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string svg_number(double value) {
    char text[64];
    // Sizes below 0.005 become plain 0, because -0.003 would otherwise print as "-0.00" and end up
    // as "-0".
    std::snprintf(text, sizeof text, "%.2f", std::fabs(value) < 0.005 ? 0.0 : value);
    // Two decimals are printed each time, so the point stops the stripping of zeros: "300.00"
    // becomes "300." and then "300", not "3".
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::string attribute(std::string_view name, std::string_view value) {
    std::string out(1, ' ');
    out.append(name).append("=\"").append(svg_escape(value)).push_back('"');
    return out;
}

std::string attribute(std::string_view name, double value) { return attribute(name, svg_number(value)); }

// `attributes` is not escaped here; build it with attribute(), which also supplies the leading
// space.
void add_element(svg_canvas& canvas, std::string_view name, const std::string& attributes, std::string_view title) {
    canvas.body.append("<").append(name).append(attributes);
    if (title.empty()) {
        canvas.body += "/>\n";
        return;
    }
    canvas.body.append("><title>").append(svg_escape(title)).append("</title></").append(name).append(">\n");
}

void add_line(svg_canvas& canvas, double x1, double y1, double x2, double y2, const std::string& style) {
    add_element(canvas, "line",
                attribute("x1", x1) + attribute("y1", y1) + attribute("x2", x2) + attribute("y2", y2) + style);
}

void add_text(svg_canvas& canvas, double x, double y, std::string_view text, const std::string& attributes) {
    canvas.body += "<text" + attribute("x", x) + attribute("y", y) + attributes + ">" + svg_escape(text) + "</text>\n";
}

// Each call needs a matching close_group before svg_document, which closes no groups itself.
void open_group(svg_canvas& canvas, const std::string& attributes, std::string_view title) {
    canvas.body += "<g" + attributes + ">";
    if (!title.empty()) canvas.body += "<title>" + svg_escape(title) + "</title>";
    canvas.body += "\n";
}

void close_group(svg_canvas& canvas) { canvas.body += "</g>\n"; }

std::string svg_document(const svg_canvas& canvas) {
    const std::string w = svg_number(canvas.width), h = svg_number(canvas.height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\"" + attribute("font-family", sans_font) +
           ">\n" + "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + canvas.body + "</svg>\n";
}

}  // namespace hapshare::plot
