/*
 * Builds the list of markers in run order, either from the run's parameters or from a markers
 * file. For a file, each line is checked and then either opens a new marker or adds to the last
 * one, so only the back of the list ever changes. A fault ends the run through input_error or
 * stop_run; the code after such a call relies on its not returning.
 */
#include "plot/marker_table.h"

#include <cmath>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::plot {

std::vector<marker_info> markers_from_parameters(const run_parameters& params) {
    std::vector<marker_info> markers(static_cast<std::size_t>(params.marker_count));
    // The reader keeps positions divided by 100000; multiplying back gives the
    // written value to within rounding, which is all a plot needs.
    for (int i = 1; i <= params.marker_count; ++i)
        markers[static_cast<std::size_t>(i - 1)].position_bp = params.position[i] * 100000;
    return markers;
}

namespace {

bool is_comment(std::string_view line) {
    const std::vector<std::string_view> words = split_words(line);
    // The empty test must come first, as words[0] does not exist on a blank line.
    return words.empty() || words[0].front() == '#';
}

void add_allele(const std::string& path, int line, marker_info& marker, std::string_view code_word,
                std::string_view allele) {
    int code = 0;
    // The upper limit also bounds the resize below, so that a mistyped huge code ends in a message
    // and not in a huge list.
    if (!parse_int(code_word, code) || code < 0 || code > 1000)
        input_error(path, line, "expected an allele code (0, 1, ...) in column 3, found " + quoted(code_word));
    const auto c = static_cast<std::size_t>(code);
    // Codes may come in any order. Code 2 arriving first makes three entries, with 0 and 1 left
    // empty until their lines come, or for good.
    if (marker.allele_name.size() <= c) marker.allele_name.resize(c + 1);
    // The same allele given twice for a code is accepted; only a different one is a fault.
    if (!marker.allele_name[c].empty() && marker.allele_name[c] != allele)
        input_error(path, line,
                    "marker " + quoted(marker.name) + " gives code " + std::to_string(code) + " a second allele, " +
                        quoted(allele) + " after " + quoted(marker.allele_name[c]));
    marker.allele_name[c] = std::string(allele);
}

}  // namespace

std::vector<marker_info> parse_marker_file(const std::string& path, const std::string& text) {
    std::vector<marker_info> markers;
    text_cursor cursor{text};
    bool first = true;
    while (!at_end(cursor)) {
        // The line number is taken before skip_lines moves the cursor on, so that messages name
        // the line being parsed.
        const int line = cursor.line;
        const std::string_view content = current_line(cursor);
        skip_lines(cursor, 1);
        if (is_comment(content)) continue;
        const std::vector<std::string_view> words = split_words(content);
        double position = 0;
        const bool numeric = words.size() >= 2 && parse_real(words[1], position);
        // Only the first line that is neither blank nor a comment can be a header. A first line
        // with a single column is skipped as one too.
        if (first && !numeric) {  // a header line
            first = false;
            continue;
        }
        first = false;
        // Three columns would be a code without its allele. Columns after the fourth are ignored.
        if (words.size() < 2 || words.size() == 3)
            input_error(path, line,
                        "expected \"id position\" or \"id position code allele\", found " +
                            std::to_string(words.size()) + " column" + (words.size() == 1 ? "" : "s"));
        if (!numeric || !std::isfinite(position))
            input_error(path, line,
                        "expected the position of " + quoted(words[0]) + " (base pairs), found " + quoted(words[1]));
        const std::string_view id = words[0];
        // Earlier markers are searched only when the id changes. Lines "rs1 100 0 A" and "rs1 100
        // 1 G" in a row thus give one marker with alleles A and G.
        if (markers.empty() || markers.back().name != id) {
            for (const marker_info& earlier : markers)
                if (earlier.name == id)
                    input_error(path, line,
                                "marker " + quoted(id) + " comes back after other markers (first seen on line " +
                                    std::to_string(earlier.file_line) + "); a marker's lines must stand together");
            markers.push_back(marker_info{std::string(id), position, {}, line});
        } else if (markers.back().position_bp != position) {
            input_error(path, line,
                        "marker " + quoted(id) + " is given a second position, " + quoted(words[1]) + " (line " +
                            std::to_string(markers.back().file_line) + " has another)");
        }
        if (words.size() >= 4) add_allele(path, line, markers.back(), words[2], words[3]);
    }
    if (markers.empty()) stop_run(path + ": no markers found (expected lines \"id position\")\n");
    return markers;
}

std::vector<marker_info> read_marker_file(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text)) stop_run("cannot read the markers file " + path + "\n");
    return parse_marker_file(path, text);
}

std::string marker_label(const marker_info& marker, int number) {
    const std::string numbered = "marker " + std::to_string(number);
    return marker.name.empty() ? numbered : marker.name + " (" + numbered + ")";
}

}  // namespace hapshare::plot
