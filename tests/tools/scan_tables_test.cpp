// markers.tsv and windows.tsv: the exact text of a small scan with a failed
// window, reading it back, and refusal of tables that are malformed or do not
// belong together.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "scan/scan_tables.h"
#include "scan_fixture.h"
#include "test_support.h"

namespace hapshare::scan {
namespace {

using hapshare::testing::stop_text;
using hapshare::testing::temp_dir;
using namespace hapshare::scan::testing;


// Goes the whole way round: rows to text, text to files, files to rows, and those rows to text
// again. The exact text is compared at both ends, so a column that the field checks in between
// leave out is still covered.
TEST(ScanTables, ExactTextAndReadingBack) {
    EXPECT_EQ(windows_table_text(example_windows()), example_windows_text);
    EXPECT_EQ(markers_table_text(example_markers()), example_markers_text);

    temp_dir dir;
    // read_scan_tables is given a directory, not file names, so the two tables must be written
    // under these names for it to find them.
    write_windows_table((dir.path() / "windows.tsv").string(), example_windows());
    write_markers_table((dir.path() / "markers.tsv").string(), example_markers());
    EXPECT_EQ(dir.read("windows.tsv"), example_windows_text);
    const scan_tables tables = read_scan_tables(dir.path().string());
    ASSERT_EQ(tables.windows.size(), 3u);
    ASSERT_EQ(tables.markers.size(), 5u);
    // The middle window is the failed one. It has no haplotype count or p-values, but its SNP
    // names, positions and the full reason for the failure must come back.
    const window_row& failed = tables.windows[1];
    EXPECT_FALSE(failed.ran());
    EXPECT_EQ(failed.status, "failed: family 3 has a typing error at marker 2 of the window");
    EXPECT_EQ(failed.first_snp, "rs2");
    EXPECT_EQ(failed.last_position, 400);
    const window_row& a = tables.windows[0];
    EXPECT_TRUE(a.ran());
    EXPECT_EQ(a.haplotypes, 7);
    // Exact comparison works because the p-value has no more than six decimals: the number read
    // from the table and the literal here round to the same double.
    EXPECT_EQ(a.p_two_sided, 0.024);
    EXPECT_EQ(a.p_scan_upper, 0.045954);
    // Statistics come back as the same doubles; p-values to their six decimals.
    const std::vector<marker_row> written = example_markers();
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_EQ(tables.markers[k].statistic, written[k].statistic) << k;
        // 0.0 and -0.0 compare equal, so the check above would miss a lost minus sign on a zero
        // statistic; signbit sees it.
        EXPECT_EQ(std::signbit(tables.markers[k].statistic), std::signbit(written[k].statistic)) << k;
        EXPECT_EQ(tables.markers[k].snp, written[k].snp);
        EXPECT_EQ(tables.markers[k].p_lower, written[k].p_lower);
    }
    EXPECT_EQ(markers_table_text(tables.markers), example_markers_text);
    EXPECT_EQ(windows_table_text(tables.windows), example_windows_text);

    // A reason becomes part of one table field, so it may hold no line break. In the second case
    // the carriage return and the newline inside each turn into a space, which gives the two
    // spaces between a and b, and the blank and newline at the end are dropped.
    EXPECT_EQ(failure_status("\n"), "failed: no reason given");
    EXPECT_EQ(failure_status("a\r\nb \n"), "failed: a  b");
}

TEST(ScanTables, WriterRefusesFieldsThatWouldBreakTheTable) {
    std::vector<marker_row> markers = example_markers();
    markers[1].snp = "rs\t2";
    // The stop comes while the text is being made, so no file is needed here. The message names
    // the row by marker, window and chromosome: index 1 is marker 2 of window 1.
    EXPECT_EQ(stop_text([&] { markers_table_text(markers); }),
              "scan table: the SNP id of marker 2 of window 1 of chromosome 20 is \"rs\t2\", which holds a tab or line "
              "break; a table field cannot be\n");
    std::vector<window_row> windows = example_windows();
    // With the chromosome emptied, the message has nothing to print for it, which is why two
    // spaces stand before "is empty" in the expected text.
    windows[2].chromosome.clear();
    EXPECT_EQ(stop_text([&] { windows_table_text(windows); }),
              "scan table: the chromosome of window 1 of chromosome  is empty; a table field cannot be\n");
}

// Each case edits one line of an example table (line 1 is the header).
TEST(ScanTables, ReadersRefuseMalformedRows) {
    struct edit {
        bool windows;  // which table
        int line;
        std::string text;  // "<cut>" ends the file before the line; "<no newline>" drops the last newline
        std::string message;
    };
    const std::vector<edit> cases = {
        {false, 1, "chromosome\tsnp\tposition", "line 1: expected the header line \"chromosome\\tsnp\\tposition\\twindow"
                                                "\\tmarker\\tstatistic\\tp_upper\\tp_lower\\tp_two_sided\", found "
                                                "\"chromosome\\tsnp\\tposition\""},
        {false, 3, "20\trs2\t200\t1\t2\t0.5\t0.5\t0.5", "line 3: expected 9 tab-separated fields, found 8"},
        {false, 3, "20\t\t200\t1\t2\t0.5\t0.5\t0.5\t1", "line 3: the SNP id is empty"},
        {false, 3, "20\trs2\t2e2\t1\t2\t0.5\t0.5\t0.5\t1",
         "line 3: expected the position (base pairs, a whole number), found \"2e2\""},
        {false, 3, "20\trs2\t200\t0\t2\t0.5\t0.5\t0.5\t1",
         "line 3: expected the window number (a whole number of at least 1), found \"0\""},
        {false, 3, "20\trs2\t200\t1\t2\tnan\t0.5\t0.5\t1", "line 3: expected the statistic (a finite number), found \"nan\""},
        {false, 3, "20\trs2\t200\t1\t2\t0.5\t1.5\t0.5\t1",
         "line 3: expected p_upper (a number from 0 to 1), found \"1.5\""},
        {false, 6, "<no newline>", "line 6: the row ends without a newline: the table was cut short"},
        {true, 2, "20\t1\trs1\trs3\t300\t100\t3\t50\t7\t0.1\t0.1\t0.2\t0.5\t0.5\tok",
         "line 2: the last position 100 lies before the first, 300"},
        {true, 2, "20\t1\trs1\trs3\t100\t300\t3\t50\t\t\t\t\t\t\tok",
         "line 2: expected the haplotype count (a whole number of at least 0), found \"\""},
        {true, 3, "20\t2\trs2\trs4\t200\t400\t3\t50\t6\t\t\t\t\t\tfailed: x",
         "line 3: a window whose status is not \"ok\" has no haplotypes or p-values, found \"6\" in field 9"},
        {true, 3, "20\t2\trs2\trs4\t200\t400\t3\t50\t\t\t\t\t\t\t", "line 3: the status is empty"},
    };
    for (const edit& e : cases) {
        std::string text = e.windows ? example_windows_text : example_markers_text;
        std::vector<std::string> lines;
        // Cuts the table into lines without their newlines. It relies on the example text ending
        // in a newline, so that find meets one for each line.
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t end = text.find('\n', from);
            lines.push_back(text.substr(from, end - from));
            from = end + 1;
        }
        std::string edited;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // Lines are counted from 1 in the cases and from 0 in the vector.
            const bool here = static_cast<int>(k) + 1 == e.line;
            if (here && e.text == "<no newline>") {
                edited += lines[k];
                // Skips the newline that the line below would add. This suits the last line alone;
                // anywhere else the next row would be joined to this one.
                continue;
            }
            edited += (here ? e.text : lines[k]) + "\n";
        }
        const std::string path = e.windows ? "windows.tsv" : "markers.tsv";
        // The parsers take the text itself, so no file is written; `path` is the name that heads
        // the message.
        EXPECT_EQ(stop_text([&] {
                      if (e.windows)
                          parse_windows_table(path, edited);
                      else
                          parse_markers_table(path, edited);
                  }),
                  path + " " + e.message + "\n");
    }
}

TEST(ScanTables, TablesOfOneScanMustAgree) {
    using marker_edit = std::function<void(std::vector<marker_row>&, std::vector<window_row>&)>;
    const std::vector<std::pair<marker_edit, std::string>> cases = {
        {[](auto& m, auto&) { m[3].window = 2; }, "markers.tsv line 5: window 2 of chromosome 21 is not in windows.tsv"},
        {[](auto& m, auto&) { m[3].chromosome = m[4].chromosome = "20", m[3].window = m[4].window = 2; },
         "markers.tsv line 5: window 2 of chromosome 20 failed (windows.tsv), so it has no marker rows"},
        {[](auto& m, auto&) { m.erase(m.begin() + 2); },
         "markers.tsv line 2: window 1 of chromosome 20 has 2 marker rows, but windows.tsv gives it 3 markers"},
        {[](auto& m, auto&) { m[2].marker = 4; }, "markers.tsv line 4: expected marker 3 of window 1 of chromosome 20, "
                                                  "found marker 4"},
        {[](auto& m, auto&) { m[2].snp = "rs9"; },
         "markers.tsv line 2: window 1 of chromosome 20 runs from rs1 at 100 to rs9 at 300, but windows.tsv gives "
         "rs1 at 100 to rs3 at 300"},
        {[](auto& m, auto&) { m[0].marker = 2; }, "markers.tsv line 2: expected marker 1 of window 1 of chromosome 20, "
                                                  "found marker 2"},
        {[](auto&, auto& w) { w.push_back(w[0]); }, "windows.tsv line 5: window 1 of chromosome 20 comes a second time"},
        {[](auto& m, auto&) { m.resize(3); }, "windows.tsv line 4: window 1 of chromosome 21 ran but has no rows in "
                                              "markers.tsv"},
        {[](auto& m, auto&) { m.push_back(m[0]); },
         "markers.tsv line 7: the rows of window 1 of chromosome 20 do not stand together"},
    };
    for (const auto& [change, message] : cases) {
        // Each case starts from fresh example tables, so that one edit does not carry over into
        // the next. The two names are the ones the messages quote.
        scan_tables t{"markers.tsv", "windows.tsv", example_windows(), example_markers()};
        change(t.markers, t.windows);
        EXPECT_EQ(stop_text([&] { check_tables_agree(t); }), message + "\n");
    }
    temp_dir dir;
    // markers.tsv is left out on purpose: one table without the other must stop the reading, with
    // the full path of the file it could not read.
    dir.write("windows.tsv", example_windows_text);
    EXPECT_EQ(stop_text([&] { read_scan_tables(dir.path().string()); }),
              "can't read the scan table " + (dir.path() / "markers.tsv").string() + "\n");
}

}  // namespace
}  // namespace hapshare::scan
