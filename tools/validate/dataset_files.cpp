/*
 * Turns the text files of one simulated dataset into checked values, stopping the run at the first
 * thing that does not fit. Each reader loads a file whole and walks it with a line cursor, so the
 * words it handles are views into that text and must not outlive it. The two QFAM readers serve
 * different ends: one keeps just the smallest EMP1 and the row count for a corrected region
 * p-value, the other joins two tables row by row so that a top SNP can be picked. What is returned
 * owns its strings.
 */
#include "validate/dataset_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "driver/results_table.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::validate {

namespace {

std::string contents_of(const std::string& path) {
    std::string contents;
    // A file that can't be read ends the run here, so callers never mistake it for an empty one.
    if (!read_whole_file(path, contents)) stop_run("can't open " + path + " for reading\n", 1);
    return contents;
}

// Tab-separated fields of a line, a Windows line ending dropped.
std::vector<std::string_view> tab_fields(std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return split_tab_fields(line);
}

double probability(const std::string& path, int line, std::string_view word, const char* column) {
    double value = 0;
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected along
    // with values such as -0.1 or 1.2.
    if (!parse_real(word, value) || !(value >= 0 && value <= 1))
        input_error(path, line, std::string("expected a p-value in column ") + column + ", found " + quoted(word));
    return value;
}

}  // namespace

overall_pvalues read_results_table(const std::string& path) {
    const std::string contents = contents_of(path);
    text_cursor cursor{contents};
    if (current_line(cursor) != results_table_header)
        input_error(path, 1, "expected the header marker, position, statistic, p_upper, p_lower, p_two_sided");
    overall_pvalues result;
    bool overall_seen = false;
    // The first skip passes the header. Blank lines are not skipped in this table, so one between
    // rows fails the field count.
    for (skip_lines(cursor, 1); !at_end(cursor); skip_lines(cursor, 1)) {
        const std::vector<std::string_view> f = tab_fields(current_line(cursor));
        // Tested before the field count, so a row after the overall one is reported as misplaced
        // whatever its shape.
        if (overall_seen) input_error(path, cursor.line, "expected nothing after the overall row");
        if (f.size() != 6)
            input_error(path, cursor.line, "expected 6 tab-separated fields, found " + std::to_string(f.size()));
        if (f[0] == "overall") {
            result.upper = probability(path, cursor.line, f[3], "p_upper");
            result.lower = probability(path, cursor.line, f[4], "p_lower");
            result.two_sided = probability(path, cursor.line, f[5], "p_two_sided");
            overall_seen = true;
        } else {
            int marker = 0;
            // Marker rows must count 1, 2, 3 and so on: after two rows only 3 is accepted. A
            // missing, repeated or reordered row therefore stops the run, and the other columns of
            // marker rows are not read.
            if (!parse_int(f[0], marker) || marker != result.markers + 1)
                input_error(
                    path, cursor.line,
                    "expected marker " + std::to_string(result.markers + 1) + " or overall, found " + quoted(f[0]));
            ++result.markers;
        }
    }
    // A table cut off early would otherwise return p-values of 0, the defaults, and look highly
    // significant.
    if (!overall_seen) input_error(path, cursor.line, "expected the overall row; the table ends before it");
    return result;
}

qfam_pvalues read_qfam_table(const std::string& path) {
    const std::string contents = contents_of(path);
    text_cursor cursor{contents};
    const std::vector<std::string_view> header = split_words(current_line(cursor));
    // The size test comes first so that header[2] exists. As every row must match the header's
    // length, w[2] below exists too.
    if (header.size() < 3 || header[2] != "EMP1") input_error(path, 1, "expected a PLINK header with EMP1 as column 3");
    qfam_pvalues result;
    for (skip_lines(cursor, 1); !at_end(cursor); skip_lines(cursor, 1)) {
        const std::vector<std::string_view> w = split_words(current_line(cursor));
        if (w.empty()) continue;
        if (w.size() != header.size())
            input_error(path, cursor.line,
                        "expected " + std::to_string(header.size()) + " fields, found " + std::to_string(w.size()));
        // Counted before the NA test, so an untested SNP still raises the factor in
        // qfam_region_pvalue. With 10 rows, 2 of them NA, and a smallest EMP1 of 0.004, the region
        // gets 0.04, not 0.032.
        ++result.markers;
        if (w[2] == "NA") continue;
        result.smallest_emp1 = std::min(result.smallest_emp1, probability(path, cursor.line, w[2], "EMP1"));
        // Needed because smallest_emp1 starts at 1, which could also be a real result.
        result.tested = true;
    }
    if (result.markers == 0) input_error(path, cursor.line, "expected a row for each SNP, found none");
    return result;
}

namespace {

// The column of `name` in a PLINK header; ends the run when it has none.
std::size_t plink_column(const std::string& path, const std::vector<std::string_view>& header, std::string_view name) {
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) input_error(path, 1, "expected a PLINK header with a column " + std::string(name));
    // The index can be used on any row from plink_rows, since those rows are as long as the
    // header.
    return static_cast<std::size_t>(it - header.begin());
}

// A PLINK table's rows as words, blank lines left out, each checked to have
// as many words as the header.
std::vector<std::vector<std::string_view>> plink_rows(const std::string& path, const std::string& contents,
                                                      std::vector<std::string_view>& header, std::vector<int>& lines) {
    // The header and rows returned are views into `contents`, so the caller must keep that string
    // alive and unchanged while using them.
    text_cursor cursor{contents};
    header = split_words(current_line(cursor));
    std::vector<std::vector<std::string_view>> rows;
    for (skip_lines(cursor, 1); !at_end(cursor); skip_lines(cursor, 1)) {
        std::vector<std::string_view> w = split_words(current_line(cursor));
        if (w.empty()) continue;
        if (w.size() != header.size())
            input_error(path, cursor.line,
                        "expected " + std::to_string(header.size()) + " fields, found " + std::to_string(w.size()));
        rows.push_back(std::move(w));
        // Keeps lines[k] as the file line of rows[k]; with blank lines left out, k alone would not
        // give it.
        lines.push_back(cursor.line);
    }
    if (rows.empty()) input_error(path, cursor.line, "expected a row for each SNP, found none");
    return rows;
}

}  // namespace

std::vector<qfam_snp> read_qfam_snps(const std::string& within_path, const std::string& perm_path) {
    // Both texts stay in this function's scope because the headers and rows below point into them.
    const std::string within_text = contents_of(within_path), perm_text = contents_of(perm_path);
    std::vector<std::string_view> within_header, perm_header;
    std::vector<int> within_lines, perm_lines;
    const auto within = plink_rows(within_path, within_text, within_header, within_lines);
    const auto perm = plink_rows(perm_path, perm_text, perm_header, perm_lines);
    const std::size_t snp = plink_column(within_path, within_header, "SNP"),
                      bp = plink_column(within_path, within_header, "BP"),
                      stat = plink_column(within_path, within_header, "STAT"),
                      perm_snp = plink_column(perm_path, perm_header, "SNP"),
                      emp1 = plink_column(perm_path, perm_header, "EMP1");
    // Equal lengths make perm[k] valid for every k in the loop. perm_lines.back() exists because
    // plink_rows refuses a table without rows.
    if (within.size() != perm.size())
        input_error(perm_path, perm_lines.back(),
                    "expected " + std::to_string(within.size()) + " SNPs, as " + within_path + " has, found " +
                        std::to_string(perm.size()));
    std::vector<qfam_snp> snps;
    for (std::size_t k = 0; k < within.size(); ++k) {
        const int line = within_lines[k];
        // Rows are paired by index alone, so a differing name means an EMP1 would be given to the
        // wrong SNP.
        if (perm[k][perm_snp] != within[k][snp])
            input_error(perm_path, perm_lines[k],
                        "expected the SNP " + quoted(within[k][snp]) + " of " + within_path + ", found " +
                            quoted(perm[k][perm_snp]));
        qfam_snp s;
        s.snp = std::string(within[k][snp]);
        const std::string_view position = within[k][bp];
        const auto [end, error] = std::from_chars(position.data(), position.data() + position.size(), s.position);
        // The whole word must be used up: "123x" stops at the x and is refused, as are a negative
        // position and one too large for the type.
        if (error != std::errc() || end != position.data() + position.size() || s.position < 0)
            input_error(within_path, line,
                        "expected a base-pair position in column BP, found " + quoted(within[k][bp]));
        // With NA in either table the SNP keeps emp1 1 and tested false, but is still added with
        // its name and position.
        if (within[k][stat] != "NA" && perm[k][emp1] != "NA") {
            // A NaN statistic would make every comparison in qfam_top_snp false and leave ties to
            // row order, so only finite values pass.
            if (!parse_real(within[k][stat], s.statistic) || !std::isfinite(s.statistic))
                input_error(within_path, line, "expected a number in column STAT, found " + quoted(within[k][stat]));
            s.emp1 = probability(perm_path, perm_lines[k], perm[k][emp1], "EMP1");
            s.tested = true;
        }
        snps.push_back(std::move(s));
    }
    return snps;
}

// The result points into `snps`, so it is valid only while that vector lives and is not changed.
// Strict comparisons keep the earlier SNP in a full tie: for (EMP1, STAT) of (0.01, 2.1), (0.01,
// -3.0), (0.01, 3.0) the second wins.
const qfam_snp* qfam_top_snp(const std::vector<qfam_snp>& snps) {
    const qfam_snp* top = nullptr;
    for (const qfam_snp& s : snps)
        if (s.tested && (top == nullptr || s.emp1 < top->emp1 ||
                         (s.emp1 == top->emp1 && std::fabs(s.statistic) > std::fabs(top->statistic))))
            top = &s;
    return top;
}

double qfam_region_pvalue(const qfam_pvalues& qfam) {
    // 12 markers with a smallest EMP1 of 0.01 give 0.12; 200 would give 2, which is capped at 1.
    return qfam.tested ? std::min(1.0, qfam.markers * qfam.smallest_emp1) : 1.0;
}

std::vector<std::string> read_recorded_command(const std::string& path) {
    const std::string contents = contents_of(path);
    for (text_cursor cursor{contents}; !at_end(cursor); skip_lines(cursor, 1)) {
        const std::vector<std::string_view> w = split_words(current_line(cursor));
        // The first line whose second word starts with "--" is taken, so a line that merely begins
        // with the program's name is passed over. The words are copied into strings because
        // `contents` ends with this function.
        if (w.size() > 1 && w[0] == "hapshare-simulate" && w[1].substr(0, 2) == "--") return {w.begin() + 1, w.end()};
    }
    stop_run(path + ": no hapshare-simulate command line found\n", 1);
}

}  // namespace hapshare::validate
