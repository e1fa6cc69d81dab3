// The table as the run writes it: the header, one row per marker (number,
// position as written in `parameters`, statistic "%.17g", p_upper, p_lower,
// p_two_sided "%f") and one row "overall" with empty position and statistic,
// fields separated by tabs, every row ending in a newline.
#include "plot/pvalue_table.h"

#include <cmath>
#include <string_view>

#include "driver/results_table.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "plot/number_text.h"

namespace hapshare::plot {

namespace {

constexpr std::size_t field_count = 6;
constexpr int position_line = 11;  // of `parameters`
const char* const not_this_run = ": the table is from another run";

// A line for a message, its tabs made visible.
std::string shown(std::string_view line) {
    std::string text;
    for (char c : line) text += c == '\t' ? std::string("\\t") : std::string(1, c);
    return hapshare::quoted(text);
}

struct table_reader {
    const std::string& path;
    text_cursor cursor;
    int line = 0;  // of the row last taken

    [[noreturn]] void fail(const std::string& what) const { input_error(path, line, what); }

    // The next row without its line ending, or a stop naming what was expected.
    std::string_view take(const std::string& expected) {
        line = cursor.line;
        if (at_end(cursor)) fail("expected " + expected + ", found the end of the file: the table was cut short");
        std::string_view text = current_line(cursor);
        skip_lines(cursor, 1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return text;
    }

    double probability(std::string_view word, const std::string& what) const {
        double value = 0;
        if (!parse_real(word, value) || !(value >= 0 && value <= 1))
            fail("expected " + what + " (a number from 0 to 1), found " + quoted(word));
        return value;
    }

    // The three p-values of a row, checked against the output file's value and
    // against each other.
    tail_pvalues pvalues(const std::vector<std::string_view>& fields, const std::string& of, double printed,
                         const std::string& results_path) const {
        tail_pvalues p;
        p.upper = probability(fields[3], "p_upper " + of);
        p.lower = probability(fields[4], "p_lower " + of);
        p.two_sided = probability(fields[5], "p_two_sided " + of);
        if (six_decimals(p.upper) != six_decimals(printed))
            fail("p_upper " + of + " is " + six_decimals(p.upper) + ", but the p-value block of " + results_path +
                 " gives " + six_decimals(printed) + not_this_run);
        // Each of the three was rounded to six decimals on its own, so the rule
        // holds to within three half-units of the last digit.
        const double expected = two_sided_pvalue(p.upper, p.lower);
        if (std::fabs(p.two_sided - expected) > 1.5e-6 + 1e-12)
            fail("p_two_sided " + of + " is " + six_decimals(p.two_sided) +
                 ", but min(1, 2 * min(p_upper, p_lower)) gives " + six_decimals(expected));
        return p;
    }
};

}  // namespace

pvalue_table parse_pvalue_table(const std::string& path, const std::string& text, const run_parameters& params,
                                const std::string& parameters_path, const run_results& results,
                                const std::string& results_path) {
    table_reader in{path, text_cursor{text}};
    const std::string_view first = in.take("the header line");
    if (first != results_table_header)
        in.fail("expected the header line \"marker\\tposition\\tstatistic\\tp_upper\\tp_lower\\tp_two_sided\", found " +
                shown(first));

    const int m = params.marker_count;
    const std::string of_m = " of " + std::to_string(m);
    pvalue_table table;
    for (int i = 1; i <= m; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        const std::string of = "of marker " + std::to_string(i);
        const std::vector<std::string_view> fields =
            split_tab_fields(in.take("the row of marker " + std::to_string(i) + of_m));
        int number = 0;
        if (!parse_int(fields[0], number) || number != i)
            in.fail("expected the row of marker " + std::to_string(i) + of_m + ", found " + quoted(fields[0]) +
                    (fields[0] == "overall" ? ": the table has fewer markers than the run" : ""));
        if (fields.size() != field_count)
            in.fail("expected " + std::to_string(field_count) + " tab-separated fields in the row " + of + ", found " +
                    std::to_string(fields.size()));
        double position = 0;
        if (!parse_real(fields[1], position) || !std::isfinite(position))
            in.fail("expected the position " + of + " (base pairs), found " + quoted(fields[1]));
        // The table copies the word of `parameters`, which the reader divides
        // the same way: one run gives the same double.
        if (position / 100000 != params.position[i])
            in.fail("marker " + std::to_string(i) + " lies at " + base_pairs(position) + ", but line " +
                    std::to_string(position_line) + " of " + parameters_path + " puts it at " +
                    base_pairs(params.position[i] * 100000) + not_this_run);
        double statistic = 0;
        if (!parse_real(fields[2], statistic) || !std::isfinite(statistic))
            in.fail("expected the statistic " + of + " (a finite number), found " + quoted(fields[2]));
        table.statistic.push_back(statistic);
        table.marker.push_back(in.pvalues(fields, of, results.marker_pvalue[k], results_path));
    }

    const std::vector<std::string_view> fields =
        split_tab_fields(in.take("the overall row after " + std::to_string(m) + " marker rows"));
    int number = 0;
    if (fields[0] != "overall")
        in.fail("expected the overall row after " + std::to_string(m) + " marker rows, found " + quoted(fields[0]) +
                (parse_int(fields[0], number) ? ": the table has more markers than the run" : ""));
    if (fields.size() != field_count)
        in.fail("expected " + std::to_string(field_count) + " tab-separated fields in the overall row, found " +
                std::to_string(fields.size()));
    if (!fields[1].empty() || !fields[2].empty())
        in.fail("expected empty position and statistic fields in the overall row, found " + quoted(fields[1]) +
                " and " + quoted(fields[2]));
    table.overall = in.pvalues(fields, "of the overall row", results.overall_pvalue, results_path);

    if (!at_end(in.cursor)) {
        const std::string_view rest = in.take("");
        in.fail("expected the end of the file after the overall row, found " + shown(rest));
    }
    if (text.back() != '\n') in.fail("the overall row ends without a newline: the table was cut short");
    return table;
}

pvalue_table read_pvalue_table(const std::string& path, const run_parameters& params,
                               const std::string& parameters_path, const run_results& results,
                               const std::string& results_path) {
    std::string text;
    if (!read_whole_file(path, text)) stop_run("cannot read the results table " + path + "\n");
    return parse_pvalue_table(path, text, params, parameters_path, results, results_path);
}

}  // namespace hapshare::plot
