// The results table beside the output file: used when it belongs to the run,
// refused with one line when it does not, and a run without one drawn as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "driver/read_input.h"
#include "numeric/run_stop.h"
#include "plot/plot_command.h"
#include "plot/pvalue_table.h"
#include "plot_fixture.h"

namespace hapshare::plot {
namespace {

using hapshare::testing::edited_lines;
using hapshare::testing::read_file;
using hapshare::testing::temp_dir;
using testing::fixture_parameters;
using testing::fixture_table_lines;
using testing::command_result;
using testing::joined;
using testing::run_plot;
using testing::write_fixture;

// Fills in the directory wherever a message names it. That can be more than once: the "position
// elsewhere" row has DIR in front of the table's name and again in front of parameters.
std::string with_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
}

// Tests count instead of only searching, so that a text drawn twice by mistake, or once where
// label and legend should both have it, is noticed. Absent text gives 0.
int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The table lies at the default place, the output file's stem with .pvalues.tsv, and no option
// points to it. Standard output is the same as for a run without a table, so only the chart shows
// that it was used.
TEST(PlotTable, ATableThatFitsGivesBothTailsAndTheTwoSidedLevel) {
    temp_dir dir;
    write_fixture(dir);
    dir.write("results.pvalues.tsv", joined(fixture_table_lines()));
    const command_result run = run_plot({dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, with_dir("wrote DIR/results.pvalues.svg (2 markers)\n"
                                "wrote DIR/results.haplotypes.svg (3 haplotypes)\n",
                                dir.path().string()));
    // The overall level is min(1, 2 * min(0.125, 0.375)) = 0.25. Had the lower tail been derived
    // from the upper one it would read 0.875, so 0.375 can come only from the table.
    const std::string svg = dir.read("results.pvalues.svg");
    // The overall lower tail is the table's, not 1 - 0.125; the level drawn is the two-sided one.
    EXPECT_EQ(count_of(svg, ">overall lower p = 0.375</text>"), 1);
    EXPECT_EQ(count_of(svg, ">overall upper p = 0.125</text>"), 1);
    EXPECT_EQ(count_of(svg, ">overall two-sided p = 0.25</text>"), 2);  // the line's label and the legend
    EXPECT_EQ(count_of(svg, ">no direction given in advance</text>"), 1);
    EXPECT_EQ(count_of(svg, ">high-trait children share less</text>"), 1);
    // The wording of a chart without a table must be gone completely, since "overall p" and "1 -
    // p" would contradict the tails now shown.
    EXPECT_EQ(count_of(svg, "overall p = "), 0);
    EXPECT_EQ(count_of(svg, "1 \u2212 p"), 0);
    // Marker 1's upper tail is 0, which has no logarithm, so it is drawn at 1/(2 * 4) = 0.125.
    // Marker 2's lower tail really is 0.125 and lies at the same height, 0.90, but its title below
    // gives the logarithm and no remark about the floor.
    EXPECT_EQ(count_of(svg,
                       "<title>marker 1 at 100,000 bp: upper p = 0 (no replicate reached the observed statistic), "
                       "drawn at 1/(2R) = 0.125; lower p = 1, two-sided p = 0</title>"),
              1);
    EXPECT_EQ(count_of(svg,
                       "<title>marker 2 at 150,000 bp: lower p = 0.125, \u2212log\u2081\u2080(lower p) = 0.90; "
                       "upper p = 0.875, two-sided p = 0.25</title>"),
              1);
}

// Compares the whole chart with a stored one, byte for byte. Any change to how a run without a
// table is drawn, however small, fails here until the stored file is brought up to date with it.
TEST(PlotTable, WithoutTheTableTheChartIsTheOneDrawnBefore) {
    temp_dir dir;
    write_fixture(dir);
    ASSERT_EQ(run_plot({dir.path().string()}).status, 0);
    EXPECT_EQ(dir.read("results.pvalues.svg"),
              read_file(std::filesystem::path(HAPSHARE_SOURCE_DIR) / "tests/tools/fixtures/no_table.pvalues.svg"));
}

// An explicit table differs from the default one in two ways: it takes precedence, and it has to
// exist. A default table that is absent is no fault, as the test before shows.
TEST(PlotTable, TableOptionNamesTheTable) {
    temp_dir dir;
    write_fixture(dir);
    // --table wins over the default place, where a broken table lies.
    dir.write("results.pvalues.tsv", "broken\n");
    std::filesystem::create_directory(dir.path() / "kept");
    // Directory and file name both differ from the default, so only the option can lead to this
    // table.
    dir.write("kept/run.tsv", joined(fixture_table_lines()));
    const command_result named = run_plot({dir.path().string(), "--table", (dir.path() / "kept/run.tsv").string()});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(count_of(dir.read("results.pvalues.svg"), ">overall lower p = 0.375</text>"), 1);

    // The same option in its form with an equals sign. The plot must stop at the missing file and
    // not fall back to the one at the default place.
    const command_result missing = run_plot({dir.path().string(), "--table=" + (dir.path() / "none.tsv").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              with_dir("hapshare-plot: cannot read the results table DIR/none.tsv\n", dir.path().string()));
    EXPECT_EQ(run_plot({"--table"}).status, 2);
}

// One table that must be refused: the good table with a few lines changed, and the message from
// its line number on.
struct bad_table {
    const char* name;
    // A key past the last line adds a line: the good table has four, so 5 in "more markers" and
    // "line after the overall row" makes it longer.
    std::map<int, std::string> edits;  // line of fixture_table_lines() -> new text, "<cut>" ends the table
    std::string expected;              // after "hapshare-plot: DIR/results.pvalues.tsv line "
    // False removes the newline of the last row, which edits of whole lines cannot express.
    bool final_newline = true;
};

// Ending for values that are well formed but differ from the parameters or from the output file's
// p-value block.
const char* const from_another_run = ": the table is from another run\n";

// Each row breaks one rule and keeps the others, so that the message shows which check spoke.
// "marker p_upper of another run", for example, has tails 0.75 and 0.25 and the matching two-sided
// 0.5; only the comparison with the block's 0.875 can refuse it.
std::vector<bad_table> bad_tables() {
    // The three fields of marker 2's row before its p-values; the rows that use it vary only what
    // follows.
    const std::string row2 = "2\t150000\t-0.40824829046386302\t";
    // The messages quote what was found. Long text is cut, as in "header with blanks", where 40
    // characters and three dots are shown, and the tabs of the expected header are printed as a
    // backslash and a t. An empty extra line is refused too and quoted as "".
    return {
        {"empty", {{1, "<cut>"}}, "1: expected the header line, found the end of the file: the table was cut short\n"},
        {"header with blanks",
         {{1, "marker position statistic p_upper p_lower p_two_sided"}},
         "1: expected the header line \"marker\\tposition\\tstatistic\\tp_upper\\tp_lower\\tp_two_sided\", found "
         "\"marker position statistic p_upper p_lowe...\"\n"},
        {"markers out of order",
         {{2, row2 + "0.875000\t0.125000\t0.250000"}},
         "2: expected the row of marker 1 of 2, found \"2\"\n"},
        {"fewer markers",
         {{3, "overall\t\t\t0.125000\t0.375000\t0.250000"}, {4, "<cut>"}},
         "3: expected the row of marker 2 of 2, found \"overall\": the table has fewer markers than the run\n"},
        {"more markers",
         {{4, "3\t200000\t0\t0.500000\t0.500000\t1.000000"}, {5, "overall\t\t\t0.125000\t0.375000\t0.250000"}},
         "4: expected the overall row after 2 marker rows, found \"3\": the table has more markers than the run\n"},
        {"no overall row",
         {{4, "<cut>"}},
         "4: expected the overall row after 2 marker rows, found the end of the file: the table was cut short\n"},
        {"a field missing",
         {{3, row2 + "0.875000\t0.125000"}},
         "3: expected 6 tab-separated fields in the row of marker 2, found 5\n"},
        {"position not a number",
         {{3, "2\t150 kb\t-0.40824829046386302\t0.875000\t0.125000\t0.250000"}},
         "3: expected the position of marker 2 (base pairs), found \"150 kb\"\n"},
        {"position elsewhere",
         {{3, "2\t150001\t-0.40824829046386302\t0.875000\t0.125000\t0.250000"}},
         std::string("3: marker 2 lies at 150001 bp, but line 11 of DIR/parameters puts it at 150000 bp") +
             from_another_run},
        {"statistic not finite",
         {{3, "2\t150000\tnan\t0.875000\t0.125000\t0.250000"}},
         "3: expected the statistic of marker 2 (a finite number), found \"nan\"\n"},
        {"p-value with a trailing blank",
         {{3, row2 + "0.875000 \t0.125000\t0.250000"}},
         "3: expected p_upper of marker 2 (a number from 0 to 1), found \"0.875000 \"\n"},
        {"p-value above 1",
         {{3, row2 + "0.875000\t1.125000\t0.250000"}},
         "3: expected p_lower of marker 2 (a number from 0 to 1), found \"1.125000\"\n"},
        {"marker p_upper of another run",
         {{3, row2 + "0.750000\t0.250000\t0.500000"}},
         std::string("3: p_upper of marker 2 is 0.750000, but the p-value block of DIR/results.txt gives 0.875000") +
             from_another_run},
        {"overall p_upper of another run",
         {{4, "overall\t\t\t0.250000\t0.375000\t0.500000"}},
         std::string("4: p_upper of the overall row is 0.250000, but the p-value block of DIR/results.txt gives "
                     "0.125000") +
             from_another_run},
        {"marker two-sided not doubled",
         {{3, row2 + "0.875000\t0.125000\t0.125000"}},
         "3: p_two_sided of marker 2 is 0.125000, but min(1, 2 * min(p_upper, p_lower)) gives 0.250000\n"},
        {"overall two-sided from the larger tail",
         {{4, "overall\t\t\t0.125000\t0.375000\t0.750000"}},
         "4: p_two_sided of the overall row is 0.750000, but min(1, 2 * min(p_upper, p_lower)) gives 0.250000\n"},
        {"overall with a position",
         {{4, "overall\t100000\t\t0.125000\t0.375000\t0.250000"}},
         "4: expected empty position and statistic fields in the overall row, found \"100000\" and \"\"\n"},
        {"line after the overall row",
         {{5, ""}},
         "5: expected the end of the file after the overall row, found \"\"\n"},
        {"no final newline", {}, "4: the overall row ends without a newline: the table was cut short\n", false},
    };
}

// The output file and parameters are good in each case, so the run could be drawn without its
// table. A table that does not fit must still stop the plot: it may not be ignored in favour of
// the chart without one.
TEST(PlotTable, RefusesATableThatDoesNotFitWithOneLine) {
    for (const bad_table& bad : bad_tables()) {
        SCOPED_TRACE(bad.name);
        temp_dir dir;
        write_fixture(dir);
        std::string table = joined(edited_lines(fixture_table_lines(), bad.edits));
        // joined() ends each line with a newline, so the last character is the one to drop.
        if (!bad.final_newline) table.pop_back();
        dir.write("results.pvalues.tsv", table);
        const command_result run = run_plot({dir.path().string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  with_dir("hapshare-plot: DIR/results.pvalues.tsv line " + bad.expected, dir.path().string()));
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(dir.exists("results.pvalues.svg"));
    }
}

// The check works on printed values, each off by up to half a unit in the sixth decimal. Doubling
// the tail doubles its error to one unit, and the two-sided value adds its own half, so rounding
// explains at most 1.5 units. One unit (0.000667 against 0.000666) must pass and two (0.000668)
// must not.
TEST(PlotTable, TwoSidedRuleAllowsTheRoundingOfEachValue) {
    // With R = 1500 the upper tail 1/3000 prints as 0.000333 and the two-sided
    // 1/1500 as 0.000667, one digit more than twice the printed tail.
    run_parameters params;
    // Cuts the fixture down to one marker. Count, positions and alleles stand on separate lines
    // and have to change together.
    parse_parameters("parameters", joined(edited_lines(fixture_parameters(), {{9, "1"}, {11, "100000"}, {13, "2"}})),
                     params);
    // Filled by hand instead of parsed: the p-values must equal the table's p_upper fields, or the
    // table would be refused as another run's before the two-sided rule is tested.
    run_results results;
    results.marker_count = 1;
    results.marker_pvalue = {0.000333};
    results.overall_pvalue = 0.000333;
    auto table_with = [](const std::string& two_sided) {
        return joined({fixture_table_lines()[0], "1\t100000\t0.9\t0.000333\t0.999667\t" + two_sided,
                       "overall\t\t\t0.000333\t0.999667\t0.000667"});
    };
    const pvalue_table table =
        parse_pvalue_table("t.tsv", table_with("0.000667"), params, "parameters", results, "results.txt");
    // The value is kept as the table prints it, not recomputed from the tails, which would give
    // 0.000666.
    EXPECT_EQ(table.marker[0].two_sided, 0.000667);
    EXPECT_EQ(table.statistic, (std::vector<double>{0.9}));
    // The parser is called directly, so the fault arrives as an exception whose text lacks the
    // "hapshare-plot: " that the command puts in front. If nothing is thrown, ADD_FAILURE makes
    // the test fail instead of passing silently.
    try {
        parse_pvalue_table("t.tsv", table_with("0.000668"), params, "parameters", results, "results.txt");
        ADD_FAILURE() << "a two-sided value two units off was taken";
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.text,
                  "t.tsv line 2: p_two_sided of marker 1 is 0.000668, but min(1, 2 * min(p_upper, p_lower)) gives "
                  "0.000666\n");
    }
}

}  // namespace
}  // namespace hapshare::plot

namespace hapshare::plot {
namespace {

// The real program's table, not a hand-written one: hapshare on the bundled
// example, then the plot, which must accept the table and draw its two-sided
// overall value (twice the printed upper tail, 0.012).
TEST(PlotTable, DrawsTheTableTheProgramWrites) {
    temp_dir dir;
    const std::filesystem::path examples = std::filesystem::path(HAPSHARE_SOURCE_DIR) / "examples";
    // The program runs on copies, so its output lands in the temporary directory and the bundled
    // example stays as it is.
    for (const char* name : {"parameters", "families.txt"}) dir.write(name, read_file(examples / name));
    const auto run = hapshare::testing::run_program(dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    // Checked before plotting because the plot accepts a run without a table: a table that was
    // never written would otherwise show up only as missing text in the chart.
    ASSERT_TRUE(dir.exists("results.pvalues.tsv"));
    const command_result plot = run_plot({dir.path().string()});
    ASSERT_EQ(plot.status, 0) << plot.err;
    const std::string svg = dir.read("results.pvalues.svg");
    // Twice because the line's label and the legend both carry it. The lower tail is 0.982,
    // whereas 1 - 0.012 would be 0.988, so the next check shows that it was read from the
    // program's table.
    EXPECT_EQ(count_of(svg, ">overall two-sided p = 0.024</text>"), 2);
    EXPECT_EQ(count_of(svg, ">overall lower p = 0.982</text>"), 1);
}

}  // namespace
}  // namespace hapshare::plot
