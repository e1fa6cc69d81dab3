// The QQ plot of the scan's windows: the i-th smallest of the N two-sided
// overall p-values of the windows that ran against (i - 0.5) / N, both as
// -log10 p on axes of the same scale, the diagonal where they would lie under
// no effect, and the genomic inflation factor.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "plot/chart_parts.h"
#include "plot/inflation.h"
#include "plot/number_text.h"
#include "plot/pvalue_plot.h"
#include "plot/scan_plot.h"
#include "plot/svg_writer.h"

namespace hapshare::plot {

namespace {

constexpr double canvas_width = 700, canvas_height = 640;
constexpr double plot_left = 84, plot_top = 78, plot_right = 554, plot_bottom = 548;
constexpr const char* point_colour = "#1f5fa8";
constexpr const char* significant_colour = "#c62828";

}  // namespace

// Works from one sorted list: element i of ran, expected and pvalues is the same window, so a new
// per-window value must be filled in that order too. write_scan_plots stops the run before calling
// this when no window ran, so n is at least 1 on that path.
std::string qq_plot_svg(const scan::scan_tables& tables) {
    // Pointers into tables.windows rather than copies of the rows; they hold because the tables
    // stay unchanged during the call.
    std::vector<const scan::window_row*> ran;
    for (const scan::window_row& w : tables.windows)
        if (w.ran()) ran.push_back(&w);
    // Smallest p first; windows keep their file order among equal p-values.
    std::stable_sort(ran.begin(), ran.end(),
                     [](const scan::window_row* a, const scan::window_row* b) { return a->p_two_sided < b->p_two_sided; });
    const std::size_t n = ran.size();
    std::vector<double> expected(n), pvalues(n);
    double top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // i counts from 0, so (i + 0.5) / n is the header's (i - 0.5) / N. With n = 4 the smallest
        // p-value is set against 0.125, a height of 0.903, and the largest against 0.875, a height
        // of 0.058. The half keeps the quotient strictly between 0 and 1, so the logarithm is
        // finite and positive.
        expected[i] = -std::log10((static_cast<double>(i) + 0.5) / static_cast<double>(n));
        pvalues[i] = ran[i]->p_two_sided;
        const scan_height h = scan_plot_height(pvalues[i]);
        // A p-value of 0 has no finite height and adds nothing here, but its expected value still
        // counts, so its mark stays within the x range.
        top = std::max({top, expected[i], h.at_top ? 0.0 : h.height});
    }
    const double lambda = inflation_factor(pvalues);

    chart_frame f;
    f.area = {plot_left, plot_top, plot_right, plot_bottom};
    // The floor of 1 keeps the axes from shrinking to almost nothing: a single window with p = 1
    // gives only its expected 0.301.
    f.y_hi = rounded_top(std::max(top, 1.0));
    f.x_lo = 0;
    // The plot area is 470 by 470, so equal limits on both axes put the diagonal at 45 degrees.
    f.x_hi = f.y_hi;
    svg_canvas canvas{canvas_width, canvas_height, {}};
    add_text(canvas, plot_left, 32, "QQ plot of the windows' two-sided p-values",
             attribute("font-size", 18) + attribute("font-weight", "bold") + attribute("fill", "#222222"));
    add_text(canvas, plot_left, 54,
             std::to_string(n) + (n == 1 ? " window" : " windows") +
                 " that ran; the i-th smallest p-value against (i \u2212 0.5)/" + std::to_string(n),
             attribute("font-size", 12.5) + attribute("fill", note_colour));
    add_axes(canvas, f, "Expected \u2212log\u2081\u2080 p", "Observed \u2212log\u2081\u2080 p");
    add_line(canvas, f.x(0), f.y(0), f.x(f.y_hi), f.y(f.y_hi),
             attribute("stroke", "#888888") + attribute("stroke-width", 1.2) + attribute("stroke-dasharray", "5,4"));

    // The test comes before the decrement, so the unsigned index runs from n - 1 down to 0 and the
    // loop is skipped when n is 0. SVG paints later elements over earlier ones.
    for (std::size_t i = n; i-- > 0;) {  // the smallest p-values on top
        const scan::window_row& w = *ran[i];
        const scan_height h = scan_plot_height(w.p_two_sided);
        const double x = f.x(expected[i]), y = f.y(h.at_top ? f.y_hi : h.height);
        const std::string title = "window " + std::to_string(w.window) + " of chromosome " + w.chromosome + " (" +
                                  w.first_snp + " to " + w.last_snp + "): two-sided p = " +
                                  (h.at_top ? std::string("0 (drawn at the top)") : short_pvalue(w.p_two_sided)) +
                                  ", expected " + short_pvalue((static_cast<double>(i) + 0.5) / static_cast<double>(n)) +
                                  "; scan-wide two-sided p = " + short_pvalue(w.p_scan_two_sided);
        // Height and colour come from different p-values: the height from the window's own, the
        // colour from the scan-wide one, so a high point need not be red.
        const char* colour = w.p_scan_two_sided <= 0.05 ? significant_colour : point_colour;
        if (h.at_top)
            add_floor_mark(canvas, x, y, colour, title);
        else
            add_element(canvas, "circle",
                        attribute("cx", x) + attribute("cy", y) + attribute("r", 3.5) + fill_style(colour), title);
    }

    char lambda_text[64];
    // An infinite lambda picks the format without a conversion; the argument is then evaluated and
    // ignored, which printf-style functions allow.
    std::snprintf(lambda_text, sizeof lambda_text, std::isfinite(lambda) ? "\u03bb = %.3f" : "\u03bb = \u221e",
                  lambda);
    // Below the diagonal, far from it: where the points seldom go.
    const std::string end = attribute("text-anchor", "end");
    const std::string note = attribute("font-size", 11) + attribute("fill", note_colour) + end;
    const double x = plot_right - 12;
    add_text(canvas, x, plot_bottom - 82, lambda_text,
             attribute("font-size", 16) + attribute("font-weight", "bold") + attribute("fill", "#222222") + end);
    add_text(canvas, x, plot_bottom - 64, "genomic inflation: the median \u03c7\u00b2\u2081 of the", note);
    add_text(canvas, x, plot_bottom - 50, "two-sided p-values over 0.455, its value under no effect", note);
    add_text(canvas, x, plot_bottom - 36, "(overlapping windows are not independent)", note);
    add_text(canvas, x, plot_bottom - 18, "red: scan-wide two-sided p \u2264 0.05",
             attribute("font-size", 11) + attribute("fill", significant_colour) + end);
    return svg_document(canvas);
}

}  // namespace hapshare::plot
