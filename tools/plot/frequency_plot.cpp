/*
 * Lays out and draws a horizontal bar chart with one row per haplotype. The allele labels are
 * built first, because their longest length decides where the bars begin and how wide the canvas
 * is. The row count then sets the height, and the largest frequency sets the scale that grid,
 * ticks and bars share through bar_x. Headings, grid and axes are added before the rows, so the
 * bars are painted over the grid.
 */
#include "plot/frequency_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "plot/axis_scale.h"
#include "plot/svg_writer.h"
#include "plot/number_text.h"

namespace hapshare::plot {

namespace {

constexpr double margin = 20;
constexpr double row_height = 20, bar_height = 13;
constexpr double mono_char_width = 7.3;  // DejaVu Sans Mono at 12 px, with a little room
// The length in pixels of the whole frequency axis, not of the longest bar, which ends at or
// before the axis top.
constexpr double bar_span = 420;
constexpr const char* bar_colour = "#4a7fb5";
constexpr const char* axis_colour = "#333333";
constexpr const char* note_colour = "#666666";

std::string allele_text(const marker_info& marker, int code) {
    // A negative code turns into a huge index here, fails the size test and is printed as a
    // number, like a code without a name.
    const auto c = static_cast<std::size_t>(code);
    if (c < marker.allele_name.size() && !marker.allele_name[c].empty()) return marker.allele_name[c];
    return std::to_string(code);
}

std::string codes_of(const report_haplotype& haplotype) {
    std::string codes;
    for (int code : haplotype.allele) {
        if (!codes.empty()) codes += ' ';
        codes += std::to_string(code);
    }
    return codes;
}

bool named_alleles(const std::vector<marker_info>& markers) {
    // One named marker is enough. Markers without names then still show codes, since allele_text
    // falls back for each allele on its own.
    return std::any_of(markers.begin(), markers.end(), [](const marker_info& m) { return !m.allele_name.empty(); });
}

}  // namespace

// Works in two passes: the first finds the widest allele of each marker over all haplotypes, the
// second pads to it. The markers and the allele list of each haplotype are indexed without a check
// and must hold at least marker_count entries.
std::vector<std::string> haplotype_labels(const run_results& results, const std::vector<marker_info>& markers) {
    const auto m = static_cast<std::size_t>(results.marker_count);
    std::vector<std::size_t> width(m, 1);
    for (const report_haplotype& haplotype : results.haplotypes)
        for (std::size_t j = 0; j < m; ++j)
            width[j] = std::max(width[j], allele_text(markers[j], haplotype.allele[j]).size());
    // A single allele of two or more characters, in whichever marker or haplotype, switches every
    // label to the blank-separated form; otherwise the columns would not line up between rows.
    const bool side_by_side = std::all_of(width.begin(), width.end(), [](std::size_t w) { return w == 1; });

    std::vector<std::string> labels;
    for (const report_haplotype& haplotype : results.haplotypes) {
        std::string label;
        for (std::size_t j = 0; j < m; ++j) {
            const std::string allele = allele_text(markers[j], haplotype.allele[j]);
            // With ten one-character markers a blank goes in before j = 5, as in "01101 10010";
            // with eight or fewer there is none. In the wide form a blank precedes every marker
            // but the first.
            if (j > 0 && (!side_by_side || (m > 8 && j % 5 == 0))) label += ' ';
            label += allele;
            // The last marker gets no padding, so labels may differ in length but do not end in
            // added blanks.
            if (j + 1 < m) label.append(width[j] - allele.size(), ' ');
        }
        labels.push_back(label);
    }
    return labels;
}

std::string frequency_plot_svg(const plot_inputs& inputs) {
    const run_results& results = inputs.results;
    const std::vector<std::string> labels = haplotype_labels(results, inputs.markers);
    const bool named = named_alleles(inputs.markers);
    const auto count = static_cast<int>(results.haplotypes.size());

    const std::string allele_heading =
        results.marker_count > 1 ? "Alleles, markers 1\u2013" + std::to_string(results.marker_count) : "Allele";
    std::size_t label_chars = allele_heading.size();  // bytes: a little more than the heading's width
    for (const std::string& label : labels) label_chars = std::max(label_chars, label.size());
    // At least three characters are kept, the width of the heading "No.", even when the count has
    // one or two digits. The numbers are right-aligned at this x.
    const double number_right = margin + mono_char_width * std::max<std::size_t>(3, std::to_string(count).size());
    const double label_left = number_right + 14;
    const double bar_left = label_left + mono_char_width * static_cast<double>(label_chars) + 16;
    // The 80 beyond the bar span leaves room for the frequency printed to the right of a bar that
    // reaches the axis top.
    const double width = std::max(760.0, bar_left + bar_span + 80);
    // True only when the run merged haplotypes and the table drawn is the one in the output file
    // itself. A table taken from another file gets no such note.
    const bool before_merging = inputs.merged && inputs.haplotypes_path == inputs.results_path;
    // The 18 extra pixels make room for the second note line at y = 72, above the column headings
    // at rows_top - 8.
    const double rows_top = before_merging ? 110 : 92;
    // An empty report still gets one row, which holds the message that it lists no haplotypes.
    const double rows_bottom = rows_top + row_height * std::max(count, 1);
    const double height = rows_bottom + 62;

    double most = 0;
    for (const report_haplotype& haplotype : results.haplotypes) most = std::max(most, haplotype.frequency);
    // With no haplotypes, or with all frequencies 0, nice_step would take the logarithm of 0; a
    // fixed axis from 0 to 1 in steps of 0.2 is used instead.
    const double step = most > 0 ? nice_step(most, 5) : 0.2;
    // A largest frequency of 0.37 has step 0.1 and top 0.4. The 1e-9 stops a quotient that
    // rounding left just above a whole number from adding an empty step.
    const double top = most > 0 ? step * std::ceil(most / step - 1e-9) : 1;
    auto bar_x = [&](double f) { return bar_left + f / top * bar_span; };

    svg_canvas canvas{width, height, {}};
    add_text(canvas, margin, 32, "Haplotype frequencies",
             attribute("font-size", 18) + attribute("font-weight", "bold") + attribute("fill", "#222222"));
    const std::string file = std::filesystem::path(inputs.haplotypes_path).filename().string();
    const std::string source =
        named ? "original alleles from " + std::filesystem::path(inputs.markers_path).filename().string()
              : "allele codes 0..k\u22121";
    const std::string note = attribute("font-size", 12.5) + attribute("fill", note_colour);
    add_text(canvas, margin, 54,
             file + ": " + std::to_string(count) + (count == 1 ? " haplotype" : " haplotypes") + " over " +
                 std::to_string(results.marker_count) + (results.marker_count == 1 ? " marker" : " markers") +
                 ", in report order (not sorted); " + source + ", marker 1 first",
             note);
    if (before_merging)
        add_text(canvas, margin, 72,
                 "Before merging: the test ran on the merged haplotypes (chart them with --haplotypes mergerare.txt).",
                 note);

    const std::string heading =
        attribute("font-size", 12) + attribute("font-weight", "bold") + attribute("fill", axis_colour);
    add_text(canvas, number_right, rows_top - 8, "No.", heading + attribute("text-anchor", "end"));
    add_text(canvas, label_left, rows_top - 8, allele_heading, heading);

    const std::string grid = attribute("stroke", "#e4e4e4") + attribute("stroke-width", 1);
    const std::string axis = attribute("stroke", axis_colour) + attribute("stroke-width", 1.2);
    const std::string tick_text =
        attribute("font-size", 12) + attribute("fill", axis_colour) + attribute("text-anchor", "middle");
    for (double v : ticks_within(0, top, step)) {
        const double x = bar_x(v);
        if (v > 0) add_line(canvas, x, rows_top - 4, x, rows_bottom, grid);
        add_line(canvas, x, rows_bottom, x, rows_bottom + 5, axis);
        add_text(canvas, x, rows_bottom + 19, tick_label(v, step), tick_text);
    }
    add_line(canvas, bar_left, rows_top - 4, bar_left, rows_bottom, axis);
    add_line(canvas, bar_left, rows_bottom, bar_x(top), rows_bottom, axis);
    add_text(canvas, (bar_x(0) + bar_x(top)) / 2, rows_bottom + 42, "Estimated frequency",
             attribute("font-size", 14) + attribute("fill", axis_colour) + attribute("text-anchor", "middle"));
    if (count == 0) add_text(canvas, label_left, rows_top + 14, "(the report lists no haplotypes)", note);

    const std::string row_text = attribute("font-size", 12) + attribute("fill", "#222222");
    // SVG collapses runs of blanks by default, which would undo the padding of the labels;
    // xml:space keeps them, and the monospaced font makes equal counts of characters equally wide.
    const std::string mono = row_text + attribute("font-family", mono_font) + attribute("xml:space", "preserve");
    for (int i = 0; i < count; ++i) {
        const report_haplotype& haplotype = results.haplotypes[static_cast<std::size_t>(i)];
        const std::string& label = labels[static_cast<std::size_t>(i)];
        const double y = rows_top + row_height * i;
        const double baseline = y + row_height / 2 + 4;
        // With named alleles the title gives the label and the codes behind it; without names the
        // label would only repeat the codes, so they appear once.
        std::string title = "haplotype " + std::to_string(haplotype.number) + ": " +
                            (named ? label + " (codes " + codes_of(haplotype) + ")" : codes_of(haplotype)) +
                            ", frequency " + six_decimals(haplotype.frequency);
        // The group holds the number, label, bar and frequency of one row, so the title belongs to
        // the row as a whole. It must be closed before the next row opens.
        open_group(canvas, {}, title);
        add_text(canvas, number_right, baseline, std::to_string(haplotype.number),
                 mono + attribute("text-anchor", "end"));
        add_text(canvas, label_left, baseline, label, mono);
        add_element(canvas, "rect",
                    attribute("x", bar_left) + attribute("y", y + (row_height - bar_height) / 2) +
                        attribute("width", std::max(0.0, bar_x(haplotype.frequency) - bar_left)) +
                        attribute("height", bar_height) + attribute("fill", bar_colour));
        add_text(canvas, bar_x(haplotype.frequency) + 5, baseline, six_decimals(haplotype.frequency),
                 attribute("font-size", 11) + attribute("fill", note_colour));
        close_group(canvas);
    }
    return svg_document(canvas);
}

}  // namespace hapshare::plot
