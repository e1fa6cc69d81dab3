// The output file as the run writes it: "No. of total haplotypes:", the count,
// the header line "Haplotype No. " + two blanks per marker + " frequency", one
// line per haplotype (number, one allele code per marker, frequency), the
// two-line paragraph before the family section, the family section, and last
// two empty lines, "The pvalues of the tests", one empty line, the lines
// "<i>th marker  <p>" for i = 1..M and "Overall     <p>".
#include "plot/result_file.h"

#include <cmath>
#include <string_view>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::plot {

namespace {

// These strings must match the writer's text exactly, blanks included, because the lengths of
// header_start and header_end also serve to compute the marker count.
constexpr std::string_view count_title = "No. of total haplotypes:";
constexpr std::string_view header_start = "Haplotype No. ";
constexpr std::string_view header_end = " frequency";
constexpr std::string_view paragraph_start = "Then following are the family No.";
constexpr std::string_view block_title = "The pvalues of the tests";
// Starts with ": " so that it can be appended to a message; find_block drops those two characters
// where it supplies its own colon.
constexpr std::string_view unfinished = ": the run has not finished, or the file was cut short";

// Removes just the carriage return and keeps blanks at the end, which matter in the header line,
// where blanks are counted.
std::string_view without_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The single position that the reading functions share: each takes up where the one before
// stopped. It keeps a reference to the path and hands out views into the text, so both strings
// must outlive it. The results hold numbers only and may outlive the text.
struct line_reader {
    const std::string& path;
    text_cursor cursor;

    int line() const { return cursor.line; }

    // The next line, or a stop naming what was expected when the file ends.
    std::string_view take(const std::string& expected) {
        // Reaching the end of the file inside a required section is treated as a run cut short, so
        // callers need no end test of their own unless the end is acceptable to them.
        if (at_end(cursor))
            input_error(path, cursor.line,
                        "expected " + expected + ", found the end of the file" + std::string(unfinished));
        const std::string_view text = without_carriage_return(current_line(cursor));
        // The cursor has moved on when take returns, so callers that report on the line just taken
        // use line() - 1.
        skip_lines(cursor, 1);
        return text;
    }

    // Ends the run, so the checks below carry on without a return and may rely on the tested
    // condition from there on.
    [[noreturn]] void fail(int line, const std::string& what) const { input_error(path, line, what); }
};

double probability(const line_reader& in, int line, std::string_view word, const std::string& what) {
    double value = 0;
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused as well.
    if (!parse_real(word, value) || !(value >= 0 && value <= 1))
        in.fail(line, "expected " + what + " (a number from 0 to 1), found " + quoted(word));
    return value;
}

// Must run first: it sets the haplotype count and the marker count by which the later sections are
// checked.
void read_report_head(line_reader& in, run_results& results, int& haplotype_count) {
    const std::string_view first = in.take("\"No. of total haplotypes:\"");
    if (trimmed(first) != count_title)
        in.fail(in.line() - 1, "expected \"No. of total haplotypes:\", found " + quoted(first) +
                                   ": this is not a hapshare output file");
    const std::string_view count = trimmed(in.take("the number of haplotypes"));
    if (!parse_int(count, haplotype_count) || haplotype_count < 0)
        in.fail(in.line() - 1, "expected the number of haplotypes, found " + quoted(count));

    const std::string_view header = in.take("the header line \"Haplotype No. ... frequency\"");
    // The two fixed parts take 14 and 10 characters, so a header of 30 leaves 6 blanks, which
    // means 3 markers. The min keeps the unsigned subtraction from wrapping round when the line is
    // shorter than 24.
    const std::size_t blanks = header.size() - std::min(header.size(), header_start.size() + header_end.size());
    // The length test has to come first. It keeps substr from starting beyond the end of a short
    // line, and it refuses "Haplotype No. frequency", where one shared blank would satisfy both
    // the start and the end test. An odd number of blanks cannot be two per marker.
    const bool laid_out = header.size() >= header_start.size() + header_end.size() &&
                          header.starts_with(header_start) && header.ends_with(header_end) && blanks % 2 == 0 &&
                          header.substr(header_start.size(), blanks).find_first_not_of(' ') == std::string_view::npos;
    if (!laid_out)
        in.fail(in.line() - 1, "expected the header line \"Haplotype No. ... frequency\", found " + quoted(header));
    results.marker_count = static_cast<int>(blanks / 2);
}

void read_haplotype_lines(line_reader& in, run_results& results, int haplotype_count) {
    const int m = results.marker_count;
    for (int i = 1; i <= haplotype_count; ++i) {
        const std::string what =
            "the line of haplotype " + std::to_string(i) + " of " + std::to_string(haplotype_count);
        const std::vector<std::string_view> words = split_words(in.take(what));
        const int line = in.line() - 1;
        // With 3 markers a line has 5 words: the number, three codes and the frequency. Once this
        // holds, the indexing below stays in range.
        if (words.size() != static_cast<std::size_t>(m) + 2)
            in.fail(line, "expected " + what + " (its number, " + std::to_string(m) +
                              " allele codes and its frequency), found " + std::to_string(words.size()) + " values");
        report_haplotype haplotype;
        // Numbers must run 1, 2, 3 without a gap, so a lost, repeated or moved line is caught
        // where it occurs.
        if (!parse_int(words[0], haplotype.number) || haplotype.number != i)
            in.fail(line, "expected haplotype number " + std::to_string(i) + ", found " + quoted(words[0]));
        haplotype.allele.resize(static_cast<std::size_t>(m));
        for (int j = 1; j <= m; ++j) {
            const std::string_view word = words[static_cast<std::size_t>(j)];
            int& code = haplotype.allele[static_cast<std::size_t>(j - 1)];
            if (!parse_int(word, code) || code < 0)
                in.fail(line, "expected the allele code of marker " + std::to_string(j) + ", found " + quoted(word));
        }
        haplotype.frequency = probability(in, line, words.back(), "the frequency of haplotype " + std::to_string(i));
        results.haplotypes.push_back(std::move(haplotype));
    }
    // Also checks the count from the other side: if the file holds more haplotype lines than
    // announced, the surplus line turns up here in place of the paragraph.
    const std::string_view paragraph = in.take("the paragraph before the family section");
    if (!paragraph.starts_with(paragraph_start))
        in.fail(in.line() - 1, "expected the paragraph \"Then following are the family No. ...\" after " +
                                   std::to_string(haplotype_count) + " haplotype lines, found " + quoted(paragraph));
}

// Passes over the family section to the block's title line.
void find_block(line_reader& in, run_results& results, int analysis_mode) {
    while (!at_end(in.cursor)) {
        // Noted before take moves the cursor, so block_line is the title's own line.
        const int line = in.line();
        // The loop has already tested for the end, so take cannot fail here and its description
        // can be empty.
        if (trimmed(in.take("")) == block_title) {
            results.block_line = line;
            return;
        }
    }
    // Only mode 2 is expected to have a block, so its absence there means an unfinished or
    // shortened file; in another mode the test was never run.
    const std::string reason = analysis_mode == 2 ? std::string(unfinished.substr(2))
                                                  : "the run skipped the association test (its analysis mode is " +
                                                        std::to_string(analysis_mode) + ", not 2)";
    stop_run(in.path + ": no p-value block (\"The pvalues of the tests\") after the haplotype report: " + reason +
             "\n");
}

// Lets the number of empty lines around the block's entries vary. The loop ends even without a
// filled line, because take stops the run at the end of the file.
std::string_view next_filled_line(line_reader& in, const std::string& expected) {
    for (;;) {
        const std::string_view line = in.take(expected);
        if (!is_blank(line)) return line;
    }
}

void read_block(line_reader& in, run_results& results) {
    const int m = results.marker_count;
    const std::string of_m = " of " + std::to_string(m);
    for (int i = 1; i <= m; ++i) {
        // The suffix is "th" for every number, so the labels are 1th, 2th, 3th, not 1st, 2nd, 3rd.
        const std::string label = std::to_string(i) + "th";
        const std::string what = "the p-value of marker " + std::to_string(i) + of_m + " (\"" + label + " marker  p\")";
        const std::string_view text = next_filled_line(in, what);
        const std::vector<std::string_view> words = split_words(text);
        const int line = in.line() - 1;
        // The label must carry the expected number, so p-values are stored in marker order and
        // none can be skipped. An Overall line met here means the block ended early: with 3
        // markers in the header and 2 in the block, it arrives at i = 3.
        if (words.size() != 3 || words[0] != label || words[1] != "marker")
            in.fail(line,
                    "expected " + what + ", found " + quoted(text) +
                        (words[0] == "Overall" ? ": the block has fewer p-values than the report has markers" : ""));
        results.marker_pvalue.push_back(probability(in, line, words[2], "the p-value of marker " + std::to_string(i)));
    }
    const std::string_view text = next_filled_line(in, "the line \"Overall     p\"");
    const std::vector<std::string_view> words = split_words(text);
    const int line = in.line() - 1;
    // The opposite mismatch: a further "th" line after M markers means that the block has more
    // entries than the header has markers.
    if (words.size() != 2 || words[0] != "Overall")
        in.fail(line,
                "expected the line \"Overall     p\" after " + std::to_string(m) + " marker p-values, found " +
                    quoted(text) +
                    (words[0].ends_with("th") ? ": the block has more p-values than the report has markers" : ""));
    results.overall_pvalue = probability(in, line, words[1], "the overall p-value");
    // Only blank lines may follow, so text appended to a complete block ends the run instead of
    // being ignored.
    while (!at_end(in.cursor)) {
        const std::string_view rest = in.take("");
        if (!is_blank(rest)) in.fail(in.line() - 1, "unexpected text after the Overall line: " + quoted(rest));
    }
}

}  // namespace

// The order of the four steps is fixed, since they share one cursor and the later ones need the
// marker count from the first.
run_results parse_run_results(const std::string& path, const std::string& text, int analysis_mode) {
    line_reader in{path, text_cursor{text}};
    run_results results;
    int haplotype_count = 0;
    read_report_head(in, results, haplotype_count);
    read_haplotype_lines(in, results, haplotype_count);
    find_block(in, results, analysis_mode);
    read_block(in, results);
    return results;
}

// Stops after the paragraph line, which read_haplotype_lines requires here too. The p-value fields
// keep their defaults: an empty marker_pvalue, and 0 for overall_pvalue and block_line.
run_results read_haplotype_table(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text)) stop_run("cannot read the haplotype table " + path + "\n");
    line_reader in{path, text_cursor{text}};
    run_results results;
    int haplotype_count = 0;
    read_report_head(in, results, haplotype_count);
    read_haplotype_lines(in, results, haplotype_count);
    return results;
}

run_results read_run_results(const std::string& path, int analysis_mode) {
    std::string text;
    if (!read_whole_file(path, text))
        stop_run("cannot read the output file " + path + ": the run has not written it (or it lies elsewhere)\n");
    return parse_run_results(path, text, analysis_mode);
}

}  // namespace hapshare::plot
