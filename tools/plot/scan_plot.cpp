/*
 * Turns a scan's window and marker rows into an SVG with one panel per chromosome and writes it
 * together with the QQ plot. write_scan_plots is the way in: it refuses tables in which no window
 * ran, builds both drawings, writes them and returns the summary text. scan_plot_svg groups the
 * rows by chromosome, fixes one height for all panels so that they can be compared, and paints
 * each panel from the back forward. scan_plot_height is the shared rule from p-value to height,
 * used by the QQ plot as well, and flags a p-value of 0, which has no finite height. The groups
 * point into the tables, which must stay unchanged while drawing.
 */
#include "plot/scan_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "io/output_file.h"
#include "numeric/run_stop.h"
#include "plot/chart_parts.h"
#include "plot/inflation.h"
#include "plot/number_text.h"
#include "plot/pvalue_plot.h"
#include "plot/svg_writer.h"

namespace hapshare::plot {

namespace {

using scan::marker_row;
using scan::scan_tables;
using scan::window_row;

constexpr double canvas_width = 980;
constexpr double plot_left = 84, plot_right = 704, legend_left = 728;
constexpr double first_top = 96, panel_height = 240, panel_gap = 110, bottom_margin = 70;
constexpr const char* window_colour = "#1f5fa8";
constexpr const char* significant_colour = "#c62828";
constexpr const char* scan_colour = "#6a3d9a";
constexpr const char* marker_colour = "#9bbbd9";
constexpr const char* failed_colour = "#d9730d";
constexpr const char* level_colour = "#c62828";
// One level for three uses: the dashed line, the test for red bars and the least height of the y
// axis. The legend and the line's label spell out 0.05 as text and have to be changed along with
// it.
constexpr double level_p = 0.05;

// Holds pointers to rows owned by the tables, in table order; the rows are not copied.
struct chromosome_part {
    std::string name;
    std::vector<const window_row*> windows;
    std::vector<const marker_row*> markers;
};

// The chromosomes in the order windows.tsv first names them.
std::vector<chromosome_part> by_chromosome(const scan_tables& tables) {
    std::vector<chromosome_part> parts;
    // Finds the part by name or appends it. The returned reference is good only until the next
    // append, which may move the vector's elements, so the calls below use it at once and do not
    // keep it.
    const auto part_of = [&parts](const std::string& name) -> chromosome_part& {
        for (chromosome_part& part : parts)
            if (part.name == name) return part;
        parts.push_back({name, {}, {}});
        return parts.back();
    };
    // Windows go first so that they decide the order of the panels; the markers then join parts
    // that are already there.
    for (const window_row& w : tables.windows) part_of(w.chromosome).windows.push_back(&w);
    for (const marker_row& m : tables.markers) part_of(m.chromosome).markers.push_back(&m);
    return parts;
}

// The buffer bounds the text: snprintf cuts a longer value short instead of writing past the end.
std::string statistic_text_short(double statistic) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", statistic);
    return text;
}

// The level itself counts as significant, so a scan-wide p of exactly 0.05 gives a red bar.
bool significant(const window_row& w) { return w.p_scan_two_sided <= level_p; }

std::string span_text(const window_row& w) {
    return "window " + std::to_string(w.window) + ": " + w.first_snp + " to " + w.last_snp + " (" +
           format_position(static_cast<double>(w.first_position)) + " to " +
           format_position(static_cast<double>(w.last_position)) + ", " + std::to_string(w.markers) +
           (w.markers == 1 ? " marker)" : " markers)");
}

// "two-sided p = 0.0012 (upper 0.0006, lower 0.9994)"; a 0 says what it means.
std::string pvalues_text(double two_sided, double upper, double lower) {
    // The same limit as in scan_plot_height, so the words "drawn at the top" appear just where the
    // mark is placed there.
    const std::string value =
        two_sided <= 0 ? "0 (no replicate reached the observed statistic; drawn at the top)" : short_pvalue(two_sided);
    return "two-sided p = " + value + " (upper " + short_pvalue(upper) + ", lower " + short_pvalue(lower) + ")";
}

// Finds the greatest finite height over all chromosomes. It starts from the level's own height,
// 1.301 for 0.05, so the dashed line fits on the axis even when every p-value is large.
double top_height(const scan_tables& tables) {
    double top = -std::log10(level_p);
    const auto take = [&top](double p) {
        const scan_height h = scan_plot_height(p);
        // A p-value of 0 is left out, as it is drawn at whatever top the finite ones lead to.
        if (!h.at_top) top = std::max(top, h.height);
    };
    // Failed windows are not drawn by p-value and so must not stretch the axis; for the others
    // both the bar and the diamond need room.
    for (const window_row& w : tables.windows)
        if (w.ran()) {
            take(w.p_two_sided);
            take(w.p_scan_two_sided);
        }
    for (const marker_row& m : tables.markers) take(m.p_two_sided);
    return top;
}

// Gives the height at which a p-value is drawn in this frame, with 0 placed on the upper edge. The
// frame's y_hi must therefore be set before this is used.
double drawn_height(const chart_frame& f, double p) {
    const scan_height h = scan_plot_height(p);
    return h.at_top ? f.y_hi : h.height;
}

// Needs at least one window in the part, because the first one supplies the starting values for
// both ends.
chart_frame panel_frame(const chromosome_part& part, double top, double y_hi) {
    long long lo = part.windows.front()->first_position, hi = part.windows.front()->last_position;
    // Both ends are searched over all windows, so the rows need not be sorted and a long window
    // may reach beyond later ones.
    for (const window_row* w : part.windows) {
        lo = std::min(lo, w->first_position);
        hi = std::max(hi, w->last_position);
    }
    chart_frame f;
    f.area = {plot_left, top, plot_right, top + panel_height};
    // The limits are stored in megabases while f.x is handed positions in bases; per_unit links
    // the two, so limits and positions must not be mixed.
    f.per_unit = 1e6;
    const double span = static_cast<double>(hi - lo);
    // Adds 4 percent on each side: windows from 1,000,000 to 2,000,000 give a pad of 40,000 and an
    // axis from 0.96 to 2.04. If all positions coincide the span is 0, and the fixed 1000 bases
    // keep the axis from having no width.
    const double pad = hi > lo ? 0.04 * span : 1000;
    f.x_lo = (static_cast<double>(lo) - pad) / f.per_unit;
    f.x_hi = (static_cast<double>(hi) + pad) / f.per_unit;
    f.y_hi = y_hi;
    return f;
}

// Each row is one marker within one window, so a SNP listed for several windows gets a point for
// each of them, told apart by the window number in the title.
void draw_markers(svg_canvas& canvas, const chart_frame& f, const chromosome_part& part) {
    for (const marker_row* m : part.markers) {
        const double x = f.x(static_cast<double>(m->position)), y = f.y(drawn_height(f, m->p_two_sided));
        const std::string title = m->snp + " at " + format_position(static_cast<double>(m->position)) + " (marker " +
                                  std::to_string(m->marker) + " of window " + std::to_string(m->window) + "): " +
                                  pvalues_text(m->p_two_sided, m->p_upper, m->p_lower) + "; statistic " +
                                  statistic_text_short(m->statistic);
        if (scan_plot_height(m->p_two_sided).at_top)
            add_floor_mark(canvas, x, y, marker_colour, title);
        else
            add_element(canvas, "circle",
                        attribute("cx", x) + attribute("cy", y) + attribute("r", 2.2) + attribute("fill", marker_colour),
                        title);
    }
}

// Goes over the windows twice, bars and crosses first and diamonds second, so that no later
// window's bar covers an earlier window's diamond.
void draw_windows(svg_canvas& canvas, const chart_frame& f, const chromosome_part& part) {
    for (const window_row* w : part.windows) {
        double x1 = f.x(static_cast<double>(w->first_position)), x2 = f.x(static_cast<double>(w->last_position));
        // Taken before any widening, though widening is symmetric and leaves it unchanged.
        const double mid = (x1 + x2) / 2;
        // Widens to 3 units about the middle: ends at 100 and 101 become 99 and 102.
        if (x2 - x1 < 3) x1 = mid - 1.5, x2 = mid + 1.5;  // a window at one position stays visible
        // A failed window has no height to show, so it gets a cross just above the x axis at the
        // middle of its span, and its p-values are not read.
        if (!w->ran()) {
            const double y = f.area.bottom - 7;
            // The group gives both strokes of the cross one colour and one title, so hovering over
            // either shows the status.
            open_group(canvas, attribute("stroke", failed_colour) + attribute("stroke-width", 2),
                       span_text(*w) + ": " + w->status);
            add_line(canvas, mid - 4, y - 4, mid + 4, y + 4, "");
            add_line(canvas, mid - 4, y + 4, mid + 4, y - 4, "");
            close_group(canvas);
            continue;
        }
        const std::string title = span_text(*w) + "; " + pvalues_text(w->p_two_sided, w->p_upper, w->p_lower) +
                                  "; scan-wide two-sided p = " + short_pvalue(w->p_scan_two_sided) + " (upper " +
                                  short_pvalue(w->p_scan_upper) + "); " + std::to_string(w->families) +
                                  " families, " + std::to_string(w->haplotypes) + " haplotypes";
        const double y = f.y(drawn_height(f, w->p_two_sided));
        // The bar's height is the window's own p-value, while red depends on the scan-wide one; a
        // high bar can thus stay blue when the scan as a whole does not support it.
        add_element(canvas, "line",
                    attribute("x1", x1) + attribute("y1", y) + attribute("x2", x2) + attribute("y2", y) +
                        attribute("stroke", significant(*w) ? significant_colour : window_colour) +
                        attribute("stroke-width", 3),
                    title);
        if (scan_plot_height(w->p_two_sided).at_top) add_floor_mark(canvas, mid, y, window_colour, title);
    }
    for (const window_row* w : part.windows) {
        // Scan-wide values cover only the windows that ran, so a failed one gets no diamond.
        if (!w->ran()) continue;
        const double mid = (f.x(static_cast<double>(w->first_position)) + f.x(static_cast<double>(w->last_position))) / 2;
        const scan_height h = scan_plot_height(w->p_scan_two_sided);
        add_diamond(canvas, mid, f.y(h.height), fill_style(scan_colour),
                    "window " + std::to_string(w->window) + " (" + w->first_snp + " to " + w->last_snp +
                        "): scan-wide two-sided p = " + short_pvalue(w->p_scan_two_sided) + ", \u2212log\u2081\u2080 = " +
                        two_decimals(h.height) + "; scan-wide upper p = " + short_pvalue(w->p_scan_upper));
    }
}

void add_scan_legend(svg_canvas& canvas, double top, bool any_failed, bool any_zero, int windows_ran) {
    const std::string note = attribute("font-size", 10.5) + attribute("fill", note_colour);
    legend_column legend{canvas, legend_left, top + 8};
    // A reference, not a copy: as entries move the legend down, the symbols drawn at y follow.
    // Each symbol must therefore be drawn before the call that writes its text.
    double& y = legend.y;
    const double symbol_x = legend.symbol_x();
    // Wraps the member function so that the third line of text can be left out.
    auto entry = [&](std::string_view first, std::string_view second, std::string_view third = {}) {
        legend.entry(first, second, third);
    };
    auto bar = [&](const char* colour) {
        add_line(canvas, symbol_x - 9, y, symbol_x + 9, y, attribute("stroke", colour) + attribute("stroke-width", 3));
    };
    bar(window_colour);
    entry("a window's two-sided p", "across the window's span");
    bar(significant_colour);
    entry("scan-wide two-sided p \u2264 0.05", "family-wise over the scan");
    add_diamond(canvas, symbol_x, y, fill_style(scan_colour), {});
    entry("scan-wide two-sided p", "over the " + std::to_string(windows_ran) + " windows that ran",
          "read it against the 0.05 line");
    add_element(canvas, "circle",
                attribute("cx", symbol_x) + attribute("cy", y) + attribute("r", 2.2) + attribute("fill", marker_colour));
    entry("a marker's two-sided p", "in one window");
    add_line(canvas, symbol_x - 9, y, symbol_x + 9, y,
             attribute("stroke", level_colour) + attribute("stroke-width", 1.5) + attribute("stroke-dasharray", "6,4"));
    entry("p = 0.05", {});
    // This entry and the next appear only if the chart contains such a symbol, so the legend does
    // not explain marks that are nowhere to be seen.
    if (any_failed) {
        add_line(canvas, symbol_x - 4, y - 4, symbol_x + 4, y + 4,
                 attribute("stroke", failed_colour) + attribute("stroke-width", 2));
        add_line(canvas, symbol_x - 4, y + 4, symbol_x + 4, y - 4,
                 attribute("stroke", failed_colour) + attribute("stroke-width", 2));
        entry("a window that failed", "hover for the reason");
    }
    if (any_zero) {
        add_floor_mark(canvas, symbol_x, y, "#444444", {});
        entry("p = 0, drawn at the top", "no replicate reached it");
    }
    add_text(canvas, legend_left, y + 6, "Hover for SNP ids and p-values.", note);
}

}  // namespace

scan_height scan_plot_height(double p) {
    if (p <= 0) return {0, true};
    // A p of 0.001 gives 3. From 1 upward the height is set to 0 directly, which avoids a negative
    // height and the negative zero that -log10(1) yields.
    return {p >= 1 ? 0.0 : -std::log10(p), false};
}

std::string scan_plot_svg(const scan_tables& tables) {
    const std::vector<chromosome_part> parts = by_chromosome(tables);
    // One upper limit for every panel, so equal heights mean equal p-values across chromosomes.
    const double y_hi = rounded_top(top_height(tables));
    const auto n = static_cast<double>(parts.size());
    // The height grows with the number of panels, with gaps only between them: two chromosomes
    // give 96 + 480 + 110 + 70 = 756.
    svg_canvas canvas{canvas_width, first_top + n * panel_height + (n - 1) * panel_gap + bottom_margin, {}};

    int ran = 0, failed = 0;
    bool any_zero = false;
    for (const window_row& w : tables.windows) {
        (w.ran() ? ran : failed) += 1;
        // ran() is tested first so that the p-value fields of a failed window cannot bring in the
        // legend entry for zero.
        any_zero = any_zero || (w.ran() && w.p_two_sided <= 0);
    }
    for (const marker_row& m : tables.markers) any_zero = any_zero || m.p_two_sided <= 0;
    add_text(canvas, plot_left, 32, "Haplotype-sharing scan",
             attribute("font-size", 18) + attribute("font-weight", "bold") + attribute("fill", "#222222"));
    const int windows = static_cast<int>(tables.windows.size());
    add_text(canvas, plot_left, 54,
             std::to_string(windows) + (windows == 1 ? " window" : " windows") +
                 (failed > 0 ? " (" + std::to_string(failed) + " failed)" : "") + " on " +
                 std::to_string(parts.size()) + (parts.size() == 1 ? " chromosome" : " chromosomes") +
                 "; two-sided p-values; scan-wide values control the family-wise error over the windows that ran",
             attribute("font-size", 12.5) + attribute("fill", note_colour));

    for (std::size_t c = 0; c < parts.size(); ++c) {
        const chromosome_part& part = parts[c];
        // Panels are 350 apart from top to top: the first starts at 96, the second at 446.
        const double top = first_top + static_cast<double>(c) * (panel_height + panel_gap);
        const chart_frame f = panel_frame(part, top, y_hi);
        int part_failed = 0;
        for (const window_row* w : part.windows) part_failed += !w->ran();
        const auto count = part.windows.size();
        add_text(canvas, plot_left, top - 10,
                 "Chromosome " + part.name + ": " + std::to_string(count) + (count == 1 ? " window" : " windows") +
                     (part_failed > 0 ? ", " + std::to_string(part_failed) + " failed" : ""),
                 attribute("font-size", 13) + attribute("font-weight", "bold") + attribute("fill", "#222222"));
        add_axes(canvas, f, "Position on chromosome " + part.name + " (Mb)", minus_log10_p);
        add_level(canvas, f, f.y(-std::log10(level_p)), level_colour, "6,4", "p = 0.05", false);
        // Markers come before windows so that the bars and diamonds lie over the many small
        // points.
        draw_markers(canvas, f, part);
        draw_windows(canvas, f, part);
    }
    add_scan_legend(canvas, first_top, failed > 0, any_zero, ran);
    return svg_document(canvas);
}

std::string write_scan_plots(const scan_tables& tables, const std::string& prefix) {
    int ran = 0;
    // Counted before anything is drawn, because the drawing code relies on having at least one
    // window that ran.
    for (const window_row& w : tables.windows) ran += w.ran();
    if (ran == 0)
        stop_run(tables.windows_path + (tables.windows.empty() ? " holds no window" : " holds no window that ran") +
                     ": there is nothing to draw\n",
                 1);
    // A prefix of out/scan gives out/scan.svg and out/scan.qq.svg.
    const std::string scan_path = prefix + ".svg", qq_path = prefix + ".qq.svg";
    // Both drawings are complete in memory before the writing call begins, so a stop while drawing
    // leaves neither file written by this run.
    write_files_together({{scan_path, scan_plot_svg(tables)}, {qq_path, qq_plot_svg(tables)}});
    const auto windows = tables.windows.size();
    const int failed = static_cast<int>(windows) - ran;
    std::string text = "wrote " + scan_path + " (" + std::to_string(windows) + (windows == 1 ? " window" : " windows");
    if (failed > 0) text += ", " + std::to_string(failed) + " failed";
    text += ")\n";
    // These are the p-values behind the lambda on the QQ plot, but in table order where
    // qq_plot_svg passes them sorted. The two printed values agree only as long as
    // inflation_factor does not depend on order.
    std::vector<double> pvalues;
    for (const window_row& w : tables.windows)
        if (w.ran()) pvalues.push_back(w.p_two_sided);
    char lambda[32];
    // An infinite lambda is printed as "inf" here, whereas the QQ plot shows the infinity sign.
    std::snprintf(lambda, sizeof lambda, "%.3f", inflation_factor(pvalues));
    return text + "wrote " + qq_path + " (" + std::to_string(ran) + (ran == 1 ? " window" : " windows") + ", lambda " +
           lambda + ")\n";
}

}  // namespace hapshare::plot
