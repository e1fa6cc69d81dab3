// Reading the haplotype report back. The report was written earlier in this
// run, but it lies in a file that may have been changed since, so every value
// is checked before it is used: the layout line by line as the writer makes
// it, the counts against family_count and marker_count, each allele against
// its marker, each group member against the table.
//
// The file is read once; the two passes (counts and table, then the groups
// once their counts are known) walk the same text, so a change to the file
// between them cannot make them disagree.
#include <cmath>
#include <string>
#include <vector>

#include "io/text_input.h"
#include "merge/merge_steps.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

std::string text_of(long long value) { return std::to_string(value); }

// Messages name what was expected; `what` makes that text (a callable
// returning it), only when a check fails.
struct report_reader {
    const std::string& file;
    text_cursor cursor;
    std::vector<std::string_view> found;  // the words of the line in hand

    [[noreturn]] void fail(const std::string& what) const { input_error(file, cursor.line, what); }

    template <class What>
    const std::vector<std::string_view>& words(const What& what) {
        if (at_end(cursor)) fail("expected " + what() + ", found the end of the file");
        split_words(current_line(cursor), found);
        if (found.empty()) fail("expected " + what() + ", found an empty line");
        return found;
    }

    // The line must hold exactly `count` values.
    template <class What>
    const std::vector<std::string_view>& fields(std::size_t count, const What& what) {
        words(what);
        if (found.size() != count) fail("expected " + what() + ", found " + text_of(found.size()) + " values");
        return found;
    }

    template <class What>
    int integer(std::string_view word, const What& what) const {
        int value = 0;
        if (!parse_int(word, value)) fail("expected " + what() + " (an integer), found " + quoted(word));
        return value;
    }
};

// `text` as a message's description.
auto said(const std::string& text) {
    return [&text] { return text; };
}

// Lines from the cursor's line to the end of the text (a last line without
// its newline included).
long long lines_left(const text_cursor& cursor) {
    const std::string_view rest = cursor.text.substr(cursor.offset);
    long long lines = 0;
    for (char c : rest) lines += c == '\n';
    if (!rest.empty() && rest.back() != '\n') ++lines;
    return lines;
}

void read_haplotype_line(report_reader& in, merge_table& t, int h, int marker_count,
                         ranged_view<const int> allele_count) {
    const auto name = [h] { return "haplotype " + text_of(h); };
    const std::vector<std::string_view>& w =
        in.fields(static_cast<std::size_t>(marker_count) + 2, [&] {
            return name() + " as its number, " + text_of(marker_count) + " alleles (marker_count is " +
                   text_of(marker_count) + ") and its frequency";
        });
    const int number = in.integer(w[0], [&] { return "the number of " + name(); });
    if (number != h) in.fail("expected haplotype number " + text_of(h) + ", found " + text_of(number));
    const ranged_view<int> row = t.rows[h];
    for (int j = 1; j <= marker_count; ++j) {
        const int allele = in.integer(w[static_cast<std::size_t>(j)],
                                      [&] { return "the allele of " + name() + " at marker " + text_of(j); });
        if (allele < 0 || allele >= allele_count[j])
            in.fail("allele " + text_of(allele) + " of " + name() + " at marker " + text_of(j) + " lies outside 0.." +
                    text_of(allele_count[j] - 1) + " (the marker has " + text_of(allele_count[j]) + " alleles)");
        row[j] = allele;
    }
    const std::string_view word = w.back();
    double frequency = 0;
    if (!parse_real(word, frequency))
        in.fail("expected the frequency of " + name() + " (a number), found " + quoted(word));
    // Merging only ever adds to a common haplotype's frequency, which keeps
    // the set of common haplotypes fixed; a negative value would break that.
    if (!std::isfinite(frequency) || frequency < 0)
        in.fail("the frequency of " + name() + " must be a finite number of at least 0, found " + quoted(word));
    t.frequency[h] = frequency;
}

// First pass: the table and every family's group count; the group lines are
// only counted here.
int_vector read_table_and_counts(report_reader& in, merge_table& t, int family_count, int marker_count,
                                 ranged_view<const int> allele_count) {
    skip_lines(in.cursor, 1);
    const int count_line = in.cursor.line;
    const std::string what = "the number of haplotypes";
    const int h_count = in.integer(in.words(said(what))[0], said(what));
    if (h_count < 1) in.fail("the number of haplotypes must be at least 1, found " + text_of(h_count));
    skip_lines(in.cursor, 2);  // the rest of the count's line and the header line
    const long long available = lines_left(in.cursor);
    if (h_count > available)
        input_error(in.file, count_line,
                    "the report lists " + text_of(h_count) + " haplotypes, but only " + text_of(available) +
                        " lines follow its header");

    t.haplotype_count = h_count;
    t.rows = int_matrix(1, h_count, 1, marker_count);
    t.frequency = dvector(1, h_count);
    for (int h = 1; h <= h_count; ++h) {
        if (h > 1) skip_lines(in.cursor, 1);
        read_haplotype_line(in, t, h, marker_count, allele_count);
    }
    skip_lines(in.cursor, 3);  // the rest of the last haplotype line and the paragraph

    int_vector group_count(1, family_count);
    for (int f = 1; f <= family_count; ++f) {
        // The name is made only for a message, not for every family.
        const auto name = [f] { return "family " + text_of(f); };
        const std::vector<std::string_view>& w =
            in.fields(2, [&] { return "the line of " + name() + " (its number and group count)"; });
        const int number = in.integer(w[0], [&] { return "the number of " + name(); });
        if (number != f) in.fail("expected family " + text_of(f) + ", found family " + text_of(number));
        const int groups = in.integer(w[1], [&] { return "the group count of " + name(); });
        if (groups < 1) in.fail(name() + " must have at least one group, found " + text_of(groups));
        const int family_line = in.cursor.line;
        for (int k = 1; k <= groups; ++k) {
            skip_lines(in.cursor, 1);
            if (at_end(in.cursor))
                input_error(in.file, family_line,
                            name() + " lists " + text_of(groups) + " groups, but the report ends after " +
                                text_of(k - 1) + " of them");
        }
        skip_lines(in.cursor, 1);
        group_count[f] = groups;
    }
    for (; !at_end(in.cursor); skip_lines(in.cursor, 1))
        if (!is_blank(current_line(in.cursor)))
            in.fail("expected the end of the report after the groups of family " + text_of(family_count) +
                    " (family_count is " + text_of(family_count) + "), found " + quoted(current_line(in.cursor)));
    return group_count;
}

// Second pass: the groups, four haplotype numbers a line.
void read_groups(report_reader& in, merge_table& t, const int_vector& group_count, int family_count) {
    const int h_count = t.haplotype_count;
    skip_lines(in.cursor, h_count + 4);
    t.groups.assign(static_cast<std::size_t>(family_count) + 1, {});
    for (int f = 1; f <= family_count; ++f) {
        skip_lines(in.cursor, 2);  // the end of the line before and the family's own line
        std::vector<compatible_group>& list = t.groups[static_cast<std::size_t>(f)];
        list.reserve(static_cast<std::size_t>(group_count[f]));
        for (int k = 1; k <= group_count[f]; ++k) {
            if (k > 1) skip_lines(in.cursor, 1);
            const auto name = [&] { return "group " + text_of(k) + " of family " + text_of(f); };
            const std::vector<std::string_view>& w = in.fields(4, [&] { return name() + " (four haplotype numbers)"; });
            int member[4];
            for (int i = 0; i < 4; ++i) {
                const auto which = [&] { return "member " + text_of(i + 1) + " of " + name(); };
                member[i] = in.integer(w[static_cast<std::size_t>(i)], which);
                if (member[i] < 1 || member[i] > h_count)
                    in.fail(which() + " is haplotype " + text_of(member[i]) + ", outside the report's haplotypes 1.." +
                            text_of(h_count));
            }
            list.push_back({member[0], member[1], member[2], member[3]});
        }
    }
}

}  // namespace

merge_table parse_haplotype_report(const std::string& file, std::string_view text, int family_count,
                                   int marker_count, ranged_view<const int> allele_count) {
    merge_table table;
    report_reader first{file, text_cursor{text}, {}};
    const int_vector group_count = read_table_and_counts(first, table, family_count, marker_count, allele_count);
    report_reader second{file, text_cursor{text}, {}};
    read_groups(second, table, group_count, family_count);
    return table;
}

}  // namespace hapshare
