/*
 * Writes and reads a scan's two tab-separated tables, one row per marker and one per window, and
 * checks that they describe the same scan. Writing builds the whole text in memory, refusing words
 * that would break a row, and hands it to write_file. Reading passes each line through
 * table_reader, which splits it and converts its fields, and ends the run with the path and line
 * at the first bad one. read_scan_tables parses both tables before check_tables_agree compares
 * them, since that check relies on every row having passed its own tests.
 */
#include "scan/scan_tables.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "driver/results_table.h"
#include "io/output_file.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::scan {

namespace {

// The parsers index fields up to 8 and 14 without further tests, so these counts must stay in step
// with the headers and with the rows written below.
constexpr std::size_t marker_fields = 9, window_fields = 15;

// A word that must stand as one field of a row.
const std::string& field(const std::string& value, const char* what, const std::string& row) {
    // An empty word is refused as well, because the parsers reject one in these columns. `row`
    // only serves to name the place in the message.
    if (value.empty() || value.find_first_of("\t\r\n") != std::string::npos)
        stop_run("scan table: the " + std::string(what) + " of " + row + " is " +
                     (value.empty() ? std::string("empty") : hapshare::quoted(value) + ", which holds a tab or line break") +
                     "; a table field cannot be\n",
                 1);
    return value;
}

std::string window_name(const std::string& chromosome, int window) {
    return "window " + std::to_string(window) + " of chromosome " + chromosome;
}

// A line for a message, its tabs made visible; cut short when long, unless `whole`.
std::string shown(std::string_view line, bool whole = false) {
    // An expected header is shown whole, so that the user can compare it to the end; text from the
    // file goes through `quoted`.
    std::string text;
    for (const char c : line) text += c == '\t' ? std::string("\\t") : std::string(1, c);
    return whole ? "\"" + text + "\"" : hapshare::quoted(text);
}

// The rows of a table one by one, each split into its fields and checked.
struct table_reader {
    const std::string& path;
    text_cursor cursor;
    int line = 0;  // of the row last taken

    // Never returns, and the conversions below rely on that: the value after a failed test is not
    // used.
    [[noreturn]] void fail(const std::string& what) const { input_error(path, line, what); }

    void header(std::string_view expected) {
        // The header goes through take() like any row, so it too must end in a newline.
        const std::string_view first = take();
        if (first != expected) fail("expected the header line " + shown(expected, true) + ", found " + shown(first));
    }

    bool more() const { return !at_end(cursor); }

    std::string_view take() {
        // Noted before the cursor moves on, so that a later failure in one of the row's fields
        // still names this row.
        line = cursor.line;
        // The parse loops ask more() before each row, so only the header can meet the end of the
        // text here.
        if (at_end(cursor)) fail("expected the header line, found an empty file");
        std::string_view text = current_line(cursor);
        // A row of 3 bytes at offset 10 reaches the end of a 13-byte text, so 13 < 13 is false and
        // the row counts as cut short. With a newline the text has 14 bytes and the row passes.
        const bool ended = cursor.offset + text.size() < cursor.text.size();  // a newline follows
        skip_lines(cursor, 1);
        if (!ended) fail("the row ends without a newline: the table was cut short");
        // One carriage return is dropped, so that a table with Windows line ends doesn't carry it
        // into the last field.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        return text;
    }

    // The fields are views, not copies. Checking the count here is what lets the parsers index
    // them freely.
    std::vector<std::string_view> row(std::size_t count) {
        const std::vector<std::string_view> fields = split_tab_fields(take());
        if (fields.size() != count)
            fail("expected " + std::to_string(count) + " tab-separated fields, found " + std::to_string(fields.size()));
        return fields;
    }

    std::string word(std::string_view text, const char* what) const {
        if (text.empty()) fail(std::string("the ") + what + " is empty");
        return std::string(text);
    }

    long long position(std::string_view text, const char* what) const {
        long long value = 0;
        // from_chars skips no blanks and takes no plus sign, and it reports a number too large for
        // the type as an error. It stops at the first character it can't use, so "12a" is caught
        // by comparing `end` with the end of the text.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
            fail(std::string("expected the ") + what + " (base pairs, a whole number), found " + hapshare::quoted(text));
        return value;
    }

    int count(std::string_view text, const char* what, int minimum) const {
        int value = 0;
        // `minimum` sets the lowest count that makes sense in the column: 1 for numbers that start
        // at 1, 0 for counts that may be empty.
        if (!parse_int(text, value) || value < minimum)
            fail(std::string("expected the ") + what + " (a whole number of at least " + std::to_string(minimum) +
                 "), found " + hapshare::quoted(text));
        return value;
    }

    double real(std::string_view text, const char* what) const {
        double value = 0;
        if (!parse_real(text, value) || !std::isfinite(value))
            fail(std::string("expected the ") + what + " (a finite number), found " + hapshare::quoted(text));
        return value;
    }

    double probability(std::string_view text, const char* what) const {
        double value = 0;
        // Written as a negated range so that NaN is refused too: both comparisons are false for
        // it, and their negation is true. The bounds 0 and 1 themselves pass.
        if (!parse_real(text, value) || !(value >= 0 && value <= 1))
            fail(std::string("expected ") + what + " (a number from 0 to 1), found " + hapshare::quoted(text));
        return value;
    }
};

}  // namespace

// Makes a status that fits into one table field from a free message. Line ends and blanks at the
// tail are removed first, so they don't turn into trailing blanks; inner tabs and breaks become
// single blanks. "no data\tleft\n" gives "failed: no data left", and a reason with nothing left
// still gives a status that isn't empty.
std::string failure_status(std::string_view reason) {
    std::string text(reason);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return "failed: " + (text.empty() ? std::string("no reason given") : text);
}

// The order of the fields must match the indices in parse_markers_table.
std::string markers_table_text(const std::vector<marker_row>& rows) {
    std::string text = std::string(markers_table_header) + "\n";
    for (const marker_row& r : rows) {
        // Made for each row before its fields are checked, so that a refused word can be traced to
        // its marker and window.
        const std::string row = "marker " + std::to_string(r.marker) + " of " + window_name(r.chromosome, r.window);
        // No tab is written between the statistic and pvalue_fields, which therefore has to start
        // with its own for the row to reach nine fields.
        text += field(r.chromosome, "chromosome", row) + "\t" + field(r.snp, "SNP id", row) + "\t" +
                std::to_string(r.position) + "\t" + std::to_string(r.window) + "\t" + std::to_string(r.marker) + "\t" +
                statistic_text(r.statistic) + pvalue_fields(r.p_upper, r.p_lower, r.p_two_sided) + "\n";
    }
    return text;
}

// The order of the fields must match the indices in parse_windows_table.
std::string windows_table_text(const std::vector<window_row>& rows) {
    std::string text = std::string(windows_table_header) + "\n";
    for (const window_row& r : rows) {
        const std::string row = window_name(r.chromosome, r.window);
        text += field(r.chromosome, "chromosome", row) + "\t" + std::to_string(r.window) + "\t" +
                field(r.first_snp, "first SNP id", row) + "\t" + field(r.last_snp, "last SNP id", row) + "\t" +
                std::to_string(r.first_position) + "\t" + std::to_string(r.last_position) + "\t" +
                std::to_string(r.markers) + "\t" + std::to_string(r.families) + "\t";
        // A window that didn't run leaves six fields empty, the haplotype count and five p-values.
        // Five tabs separate them, and the tab before the status closes the sixth, so both
        // branches give 15 fields.
        if (r.ran())
            text += std::to_string(r.haplotypes) + pvalue_fields(r.p_upper, r.p_lower, r.p_two_sided) + "\t" +
                    pvalue_text(r.p_scan_upper) + "\t" + pvalue_text(r.p_scan_two_sided);
        else
            text += "\t\t\t\t\t";
        // A status built by failure_status passes this check; one holding a raw message with a
        // line break would end the run.
        text += "\t" + field(r.status, "status", row) + "\n";
    }
    return text;
}

void write_markers_table(const std::string& path, const std::vector<marker_row>& rows) {
    write_file(path, markers_table_text(rows));
}

void write_windows_table(const std::string& path, const std::vector<window_row>& rows) {
    write_file(path, windows_table_text(rows));
}

// Checks each row by itself. Whether the marker numbers run on and whether the window exists is
// left to check_tables_agree. A table with only its header gives no rows.
std::vector<marker_row> parse_markers_table(const std::string& path, const std::string& text) {
    table_reader in{path, text_cursor{text}};
    in.header(markers_table_header);
    std::vector<marker_row> rows;
    while (in.more()) {
        const std::vector<std::string_view> f = in.row(marker_fields);
        marker_row r;
        r.chromosome = in.word(f[0], "chromosome");
        r.snp = in.word(f[1], "SNP id");
        r.position = in.position(f[2], "position");
        r.window = in.count(f[3], "window number", 1);
        r.marker = in.count(f[4], "marker number", 1);
        // The statistic may have either sign, so it is tested only for being finite.
        r.statistic = in.real(f[5], "statistic");
        r.p_upper = in.probability(f[6], "p_upper");
        r.p_lower = in.probability(f[7], "p_lower");
        r.p_two_sided = in.probability(f[8], "p_two_sided");
        rows.push_back(std::move(r));
    }
    return rows;
}

// Rows come back in file order, one per line after the header, which check_tables_agree uses to
// work out line numbers.
std::vector<window_row> parse_windows_table(const std::string& path, const std::string& text) {
    table_reader in{path, text_cursor{text}};
    in.header(windows_table_header);
    std::vector<window_row> rows;
    while (in.more()) {
        const std::vector<std::string_view> f = in.row(window_fields);
        window_row r;
        r.chromosome = in.word(f[0], "chromosome");
        r.window = in.count(f[1], "window number", 1);
        r.first_snp = in.word(f[2], "first SNP id");
        r.last_snp = in.word(f[3], "last SNP id");
        r.first_position = in.position(f[4], "first position");
        r.last_position = in.position(f[5], "last position");
        // Equal positions pass, as a window of one marker has its first and last at the same
        // place.
        if (r.last_position < r.first_position)
            in.fail("the last position " + std::to_string(r.last_position) + " lies before the first, " +
                    std::to_string(r.first_position));
        // At least one marker is required even of a failed window, while its family count may be
        // 0.
        r.markers = in.count(f[6], "marker count", 1);
        r.families = in.count(f[7], "family count", 0);
        // Read ahead of fields 8 to 13 because ran() depends on it, and it decides whether those
        // fields must be filled or empty.
        r.status = in.word(f[14], "status");
        if (r.ran()) {
            r.haplotypes = in.count(f[8], "haplotype count", 0);
            r.p_upper = in.probability(f[9], "p_upper");
            r.p_lower = in.probability(f[10], "p_lower");
            r.p_two_sided = in.probability(f[11], "p_two_sided");
            r.p_scan_upper = in.probability(f[12], "p_scan_upper");
            r.p_scan_two_sided = in.probability(f[13], "p_scan_two_sided");
        } else {
            // A leftover value would contradict the status, so it is refused, not ignored. The
            // message counts fields from 1: f[8] is reported as field 9.
            for (std::size_t k = 8; k < 14; ++k)
                if (!f[k].empty())
                    in.fail("a window whose status is not \"ok\" has no haplotypes or p-values, found " +
                            hapshare::quoted(f[k]) + " in field " + std::to_string(k + 1));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Compares the tables in both directions: each run of marker rows must belong to a window that
// ran, and each window that ran must have its marker rows. The first disagreement ends the run,
// naming the table and line at fault.
void check_tables_agree(const scan_tables& tables) {
    std::map<std::pair<std::string, int>, std::size_t> window_index;
    for (std::size_t w = 0; w < tables.windows.size(); ++w) {
        const window_row& r = tables.windows[w];
        if (!window_index.emplace(std::pair(r.chromosome, r.window), w).second)
            input_error(tables.windows_path, static_cast<int>(w) + 2,
                        window_name(r.chromosome, r.window) + " comes a second time");
    }
    std::vector<bool> seen(tables.windows.size(), false);
    const std::vector<marker_row>& m = tables.markers;
    // Each pass handles one window's run of rows. The loop has no step of its own: the inner loop
    // moves k, by at least one, because row k has the very key under which the window was found.
    for (std::size_t k = 0; k < m.size();) {
        const int line = static_cast<int>(k) + 2;
        const std::string name = window_name(m[k].chromosome, m[k].window);
        const auto found = window_index.find(std::pair(m[k].chromosome, m[k].window));
        const auto fail = [&](int at, const std::string& what) { input_error(tables.markers_path, at, what); };
        // `fail` ends the run, so the lookup result is used below only when it points to a window.
        if (found == window_index.end()) fail(line, name + " is not in " + tables.windows_path);
        const window_row& w = tables.windows[found->second];
        if (!w.ran()) fail(line, name + " failed (" + tables.windows_path + "), so it has no marker rows");
        // Rows in the order A, A, B, A fail at the last one: A was marked as seen when its first
        // run was taken.
        if (seen[found->second]) fail(line, "the rows of " + name + " do not stand together");
        seen[found->second] = true;
        const std::size_t first = k;
        // Marker numbers start again at 1 in each window and have no gaps. Numbers 1, 2, 4 fail at
        // the third row, where 3 is expected.
        for (; k < m.size() && m[k].chromosome == w.chromosome && m[k].window == w.window; ++k)
            if (m[k].marker != static_cast<int>(k - first) + 1)
                fail(static_cast<int>(k) + 2, "expected marker " + std::to_string(k - first + 1) + " of " + name +
                                                  ", found marker " + std::to_string(m[k].marker));
        const std::size_t count = k - first;
        // Rows missing from the end of a window leave no gap in the numbers, so only this
        // comparison with the window table finds them.
        if (count != static_cast<std::size_t>(w.markers))
            fail(line, name + " has " + std::to_string(count) + " marker rows, but " + tables.windows_path +
                           " gives it " + std::to_string(w.markers) + " markers");
        // The run holds at least one row, so k - 1 is valid; for a single marker, front and back
        // are the same row.
        const marker_row &front = m[first], &back = m[k - 1];
        if (front.snp != w.first_snp || front.position != w.first_position || back.snp != w.last_snp ||
            back.position != w.last_position)
            fail(line, name + " runs from " + front.snp + " at " + std::to_string(front.position) + " to " + back.snp +
                           " at " + std::to_string(back.position) + ", but " + tables.windows_path + " gives " +
                           w.first_snp + " at " + std::to_string(w.first_position) + " to " + w.last_snp + " at " +
                           std::to_string(w.last_position));
    }
    // The loop above sees only windows that have marker rows, so one that ran but has none is
    // found here. Failed windows are expected to have none.
    for (std::size_t w = 0; w < tables.windows.size(); ++w)
        if (tables.windows[w].ran() && !seen[w])
            input_error(tables.windows_path, static_cast<int>(w) + 2,
                        window_name(tables.windows[w].chromosome, tables.windows[w].window) + " ran but has no rows in " +
                            tables.markers_path);
}

scan_tables read_scan_tables(const std::string& directory) {
    scan_tables tables;
    tables.markers_path = (std::filesystem::path(directory) / "markers.tsv").string();
    tables.windows_path = (std::filesystem::path(directory) / "windows.tsv").string();
    // One buffer serves both files. That works because the parsed rows keep their own strings, so
    // the second read can't change the window rows.
    std::string text;
    if (!read_whole_file(tables.windows_path, text)) stop_run("can't read the scan table " + tables.windows_path + "\n", 1);
    tables.windows = parse_windows_table(tables.windows_path, text);
    if (!read_whole_file(tables.markers_path, text)) stop_run("can't read the scan table " + tables.markers_path + "\n", 1);
    tables.markers = parse_markers_table(tables.markers_path, text);
    // Runs last, as it needs both tables and both paths filled in.
    check_tables_agree(tables);
    return tables;
}

}  // namespace hapshare::scan
