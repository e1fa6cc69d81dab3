/*
 * Turns a window's summary into the text of its file and back. summary_text writes keyword lines
 * in a fixed order and parse_summary expects exactly that order, so a change to one needs the same
 * change in the other. The status decides the shape: the haplotypes, overall and marker lines are
 * there only when the window ran. The last line is a checksum of all the text before it, which
 * parse_summary compares after it has read the fields; a fault in the text ends the parse with a
 * message that names the file.
 */
#include "scan_driver/window_summary.h"

#include <cmath>
#include <cstdio>

#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "scan/crc32.h"
#include "scan_driver/text_fields.h"
#include "scan/scan_tables.h"

namespace hapshare::scan {

namespace {

// Reads one keyword line at a time; `rest` is what followed the keyword of the latest line. It
// keeps a reference to the path, so it must not outlive it.
struct summary_reader {
    const std::string& path;
    text_cursor cursor;
    int line = 0;
    std::string_view rest;

    [[noreturn]] void fail(const std::string& what) const { input_error(path, line, what); }

    void expect(std::string_view keyword) {
        // Taken before the cursor moves on, so that a later fail() about this line's values names
        // this line and not the next.
        line = cursor.line;
        if (at_end(cursor)) fail("expected the line \"" + std::string(keyword) + " ...\": the file was cut short");
        const std::string_view text = current_line(cursor);
        skip_lines(cursor, 1);
        // The space after the keyword must match too, or "marker" would accept a "markers 5" line.
        // The size test comes first and keeps the index in range.
        if (text.substr(0, keyword.size()) != keyword || text.size() <= keyword.size() || text[keyword.size()] != ' ')
            fail("expected the line \"" + std::string(keyword) + " ...\", found " + hapshare::quoted(text));
        rest = text.substr(keyword.size() + 1);
    }

    std::vector<std::string_view> words(std::size_t count) const {
        const std::vector<std::string_view> w = split_words(rest);
        if (w.size() != count) fail("expected " + std::to_string(count) + " values, found " + std::to_string(w.size()));
        return w;
    }

    int count(std::string_view text) const {
        int value = 0;
        if (!parse_int(text, value) || value < 0) fail("expected a count, found " + hapshare::quoted(text));
        return value;
    }

    double real(std::string_view text) const {
        double value = 0;
        if (!parse_real(text, value) || !std::isfinite(value))
            fail("expected a finite number, found " + hapshare::quoted(text));
        return value;
    }
};

}  // namespace

bool window_summary::ran() const { return status == window_ran; }

// The tests are separate because the first value can be both extremes. A NaN fails both and is
// passed over; with no values the result keeps its initial extremes.
observed_extremes observed_of(const std::vector<double>& statistic) {
    observed_extremes e;
    for (const double s : statistic) {
        if (s > e.maximum) e.maximum = s;
        if (s < e.minimum) e.minimum = s;
    }
    return e;
}

std::string summary_text(const window_summary& s) {
    std::string t = std::string(summary_magic) + "\n";
    t += "plan " + s.plan + "\n";
    t += "window " + s.window + "\n";
    // Written as it stands, so a status must not hold a newline: the reader would take the
    // remainder for the next line.
    t += "status " + s.status + "\n";
    t += "families " + std::to_string(s.families) + "\n";
    t += "markers " + std::to_string(s.markers) + "\n";
    if (s.ran()) {
        t += "haplotypes " + std::to_string(s.haplotypes) + "\n";
        t += "overall " + statistic_text(s.overall_upper) + " " + statistic_text(s.overall_lower) + "\n";
        // Both p-value vectors must be at least as long as `statistic`, and its length must equal
        // `markers`, since the reader takes that many marker lines.
        for (std::size_t i = 0; i < s.statistic.size(); ++i)
            t += "marker " + std::to_string(i + 1) + " " + statistic_text(s.statistic[i]) + " " + statistic_text(s.p_upper[i]) +
                 " " + statistic_text(s.p_lower[i]) + "\n";
    }
    t += "seconds " + seconds_field(s.seconds) + "\n";
    return t + "crc32 " + crc32_hex(crc32(t)) + "\n";
}

window_summary parse_summary(const std::string& path, const std::string& text) {
    // The newline is compared too, so a longer first line that merely starts with the magic is
    // refused, as is a text shorter than it.
    if (text.compare(0, std::string(summary_magic).size() + 1, std::string(summary_magic) + "\n") != 0)
        stop_run(path + " is not a window summary of this program: it does not begin with \"" + summary_magic + "\"\n",
                 1);
    summary_reader in{path, text_cursor{text}, 0, {}};
    skip_lines(in.cursor, 1);
    window_summary s;
    in.expect("plan");
    s.plan = std::string(in.rest);
    in.expect("window");
    s.window = std::string(in.rest);
    in.expect("status");
    s.status = std::string(in.rest);
    in.expect("families");
    s.families = in.count(in.words(1)[0]);
    in.expect("markers");
    s.markers = in.count(in.words(1)[0]);
    if (s.ran()) {
        in.expect("haplotypes");
        s.haplotypes = in.count(in.words(1)[0]);
        in.expect("overall");
        const auto overall = in.words(2);
        s.overall_upper = in.real(overall[0]);
        s.overall_lower = in.real(overall[1]);
        for (int i = 1; i <= s.markers; ++i) {
            in.expect("marker");
            const auto w = in.words(4);
            // Numbers must run 1, 2, 3 and so on, so a dropped or repeated marker line is reported
            // where it happens.
            if (in.count(w[0]) != i) in.fail("expected marker " + std::to_string(i));
            s.statistic.push_back(in.real(w[1]));
            s.p_upper.push_back(in.real(w[2]));
            s.p_lower.push_back(in.real(w[3]));
        }
    }
    in.expect("seconds");
    s.seconds = in.real(in.words(1)[0]);
    // The offset where the crc32 line starts, taken before expect() moves past it: the checksum
    // covers everything up to here, the newline of the seconds line included.
    const std::size_t checked = in.cursor.offset;
    in.expect("crc32");
    const std::string actual = crc32_hex(crc32(std::string_view(text).substr(0, checked)));
    if (in.rest != actual)
        stop_run(path + " fails its checksum (crc32 " + std::string(in.rest.substr(0, 16)) + " in the file, " + actual +
                     " of its contents): the file is damaged\n",
                 1);
    if (!at_end(in.cursor)) in.fail("the file goes on after its checksum");
    return s;
}

}  // namespace hapshare::scan
