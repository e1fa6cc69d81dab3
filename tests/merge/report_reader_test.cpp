// Reading the haplotype report back: reports that do not match the run are
// refused with one line naming the file and line; harmless variations of the
// layout read the same table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "merge/merge_fixtures.h"
#include "merge/merge_steps.h"
#include "numeric/run_stop.h"
#include "test_support.h"

namespace hapshare {
namespace {

// Two markers of two alleles, two families.
const std::vector<std::string> base_report = {
    "No. of total haplotypes:",
    " 4",
    "Haplotype No.      frequency",
    "           1  0 0   0.400000",
    "           2  1 1   0.300000",
    "           3  0 1   0.200000",
    "           4  1 0   0.100000",
    "Then following are the family No. and the number of compatable haplotype groups;",
    " Next line: the haplotype numbers of father and mother in each compatable group",
    "1 2",
    "   1    2    2    1",
    "   1    2    1    3",
    "2 3",
    "   3    4    1    2",
    "   3    4    1    2",
    "   4    3    1    2",
};

// Line number -> new text; "<cut>" ends the text before that line.
std::string edited(const std::map<int, std::string>& edits, const char* end = "\n") {
    // Every line gets the ending, the last one included, so the text always closes with a line end
    // unless a test removes it. Passing another ending changes all lines at once.
    std::string joined;
    for (const std::string& line : testing::edited_lines(base_report, edits)) joined += line + end;
    return joined;
}

// The two markers, two alleles each, and the two families must agree with base_report, since the
// reader checks the text against them. The cutoff has no effect here: only allele_count is handed
// on.
merge_table parse(const std::string& text) {
    const run_parameters params = testing::merge_parameters({2, 2}, 0.05);
    return parse_haplotype_report("report.txt", text, 2, 2, params.allele_count);
}

// Each case breaks the valid report in one respect and expects the complete message, including the
// line at which the reader notices. That line can lie well after the edited one.
TEST(ReportReader, RefusesReportsThatDoNotMatch) {
    struct bad_report {
        const char* name;
        std::map<int, std::string> edits;
        std::string expected;
    };
    const std::vector<bad_report> cases = {
        {"empty", {{1, "<cut>"}}, "report.txt line 1: expected the number of haplotypes, found the end of the file\n"},
        {"only the title", {{2, "<cut>"}},
         "report.txt line 2: expected the number of haplotypes, found the end of the file\n"},
        {"word as count", {{2, " four"}},
         "report.txt line 2: expected the number of haplotypes (an integer), found \"four\"\n"},
        {"count beyond 32 bits", {{2, " 99999999999"}},
         "report.txt line 2: expected the number of haplotypes (an integer), found \"99999999999\"\n"},
        {"no haplotypes", {{2, " 0"}}, "report.txt line 2: the number of haplotypes must be at least 1, found 0\n"},
        {"huge count", {{2, " 2147483647"}},
         "report.txt line 2: the report lists 2147483647 haplotypes, but only 13 lines follow its header\n"},
        {"truncated in the table", {{6, "<cut>"}},
         "report.txt line 2: the report lists 4 haplotypes, but only 2 lines follow its header\n"},
        {"count one too high", {{2, " 5"}},
         "report.txt line 8: expected haplotype 5 as its number, 2 alleles (marker_count is 2) and its frequency, "
         "found 13 values\n"},
        {"count one too low", {{2, " 3"}},
         "report.txt line 9: expected the line of family 1 (its number and group count), found 13 values\n"},
        {"a marker more", {{5, "           2  1 1 0   0.300000"}},
         "report.txt line 5: expected haplotype 2 as its number, 2 alleles (marker_count is 2) and its frequency, "
         "found 5 values\n"},
        {"haplotype out of turn", {{5, "           3  1 1   0.300000"}},
         "report.txt line 5: expected haplotype number 2, found 3\n"},
        {"word as allele", {{4, "           1  a 0   0.400000"}},
         "report.txt line 4: expected the allele of haplotype 1 at marker 1 (an integer), found \"a\"\n"},
        {"allele above the marker's range", {{6, "           3  0 2   0.200000"}},
         "report.txt line 6: allele 2 of haplotype 3 at marker 2 lies outside 0..1 (the marker has 2 alleles)\n"},
        {"untyped allele", {{6, "           3  -1 1   0.200000"}},
         "report.txt line 6: allele -1 of haplotype 3 at marker 1 lies outside 0..1 (the marker has 2 alleles)\n"},
        {"word as frequency", {{7, "           4  1 0   x"}},
         "report.txt line 7: expected the frequency of haplotype 4 (a number), found \"x\"\n"},
        {"nan frequency", {{7, "           4  1 0   nan"}},
         "report.txt line 7: the frequency of haplotype 4 must be a finite number of at least 0, found \"nan\"\n"},
        {"negative frequency", {{7, "           4  1 0   -0.100000"}},
         "report.txt line 7: the frequency of haplotype 4 must be a finite number of at least 0, found \"-0.100000\"\n"},
        {"truncated before the families", {{9, "<cut>"}},
         "report.txt line 9: expected the line of family 1 (its number and group count), found the end of the "
         "file\n"},
        {"family out of turn", {{13, "3 3"}}, "report.txt line 13: expected family 2, found family 3\n"},
        {"family without groups", {{13, "2 0"}}, "report.txt line 13: family 2 must have at least one group, found 0\n"},
        {"group count beyond the file", {{13, "2 4"}},
         "report.txt line 13: family 2 lists 4 groups, but the report ends after 3 of them\n"},
        {"group count one too low", {{10, "1 1"}},
         "report.txt line 12: expected the line of family 2 (its number and group count), found 4 values\n"},
        {"more families than the pedigree", {{17, "3 1"}, {18, "   1    1    1    1"}},
         "report.txt line 17: expected the end of the report after the groups of family 2 (family_count is 2), "
         "found \"3 1\"\n"},
        {"member above the table", {{12, "   1    2    1    5"}},
         "report.txt line 12: member 4 of group 2 of family 1 is haplotype 5, outside the report's haplotypes "
         "1..4\n"},
        {"member zero", {{14, "   0    4    1    2"}},
         "report.txt line 14: member 1 of group 1 of family 2 is haplotype 0, outside the report's haplotypes "
         "1..4\n"},
        {"short group line", {{11, "   1    2    2"}},
         "report.txt line 11: expected group 1 of family 1 (four haplotype numbers), found 3 values\n"},
        {"word as member", {{16, "   4    3    x    2"}},
         "report.txt line 16: expected member 3 of group 3 of family 2 (an integer), found \"x\"\n"},
        {"empty group line", {{15, ""}},
         "report.txt line 15: expected group 2 of family 2 (four haplotype numbers), found an empty line\n"},
    };
    for (const bad_report& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse(edited(c.edits));
            // Reached only when parse returns normally. The failure is recorded without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.text, c.expected);
            EXPECT_EQ(stop.status, 1);
        }
    }
}

// The sizes are asserted before anything is indexed by them. A failed ASSERT leaves only this
// helper, not the calling test, so the caller goes on to its next variation. Rows are compared
// over two markers, the number parse uses.
void expect_same_table(const merge_table& a, const merge_table& b) {
    ASSERT_EQ(a.haplotype_count, b.haplotype_count);
    for (int h = 1; h <= a.haplotype_count; ++h) {
        EXPECT_EQ(testing::row_of(a.rows[h], 2), testing::row_of(b.rows[h], 2));
        // Exact equality is intended: 0.4 and 0.400000 are the same decimal number and must read
        // as the same double.
        EXPECT_EQ(a.frequency[h], b.frequency[h]);
    }
    ASSERT_EQ(a.groups.size(), b.groups.size());
    // Families count from 1, so entry 0 is not compared; the groups within a family count from 0.
    for (std::size_t f = 1; f < a.groups.size(); ++f) {
        ASSERT_EQ(a.groups[f].size(), b.groups[f].size());
        for (std::size_t k = 0; k < a.groups[f].size(); ++k) {
            const compatible_group &x = a.groups[f][k], &y = b.groups[f][k];
            EXPECT_EQ((std::vector<int>{x.father_1, x.father_2, x.mother_1, x.mother_2}),
                      (std::vector<int>{y.father_1, y.father_2, y.mother_1, y.mother_2}));
        }
    }
}

// The unedited report is first checked against known values, because comparing the variations with
// it would prove little if it were misread itself.
TEST(ReportReader, ReadsLayoutVariationsAlike) {
    const merge_table base = parse(edited({}));
    ASSERT_EQ(base.haplotype_count, 4);
    EXPECT_EQ(testing::row_of(base.rows[3], 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(base.frequency[3], 0.2);
    // Two families plus the unused entry 0.
    ASSERT_EQ(base.groups.size(), 3u);
    EXPECT_EQ(base.groups[2].size(), 3u);
    // The third group of family 2, from the report's last line "4 3 1 2".
    EXPECT_EQ(base.groups[2][2].father_1, 4);

    SCOPED_TRACE("Windows line endings");
    // The carriage return must not stick to the last value of a line, nor make a line end in an
    // extra value.
    expect_same_table(parse(edited({}, "\r\n")), base);
    SCOPED_TRACE("no final newline");
    std::string unterminated = edited({});
    // Drops just the last line feed, so the final group line is still complete and must be read.
    unterminated.pop_back();
    expect_same_table(parse(unterminated), base);
    SCOPED_TRACE("blank lines at the end, text after the count, other spacing");
    expect_same_table(parse(edited({{2, "4 haplotypes"}, {4, "1 0 0 0.4"}, {17, ""}, {18, "  "}})), base);
}

}  // namespace
}  // namespace hapshare
