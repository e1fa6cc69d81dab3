// Reading a finished run back: the haplotype report and the p-value block,
// and the faults that must stop the plot with one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "plot/plot_command.h"
#include "plot/result_file.h"
#include "plot_fixture.h"

namespace hapshare::plot {
namespace {

using hapshare::testing::temp_dir;
using testing::fixture_parameters;
using testing::fixture_results;
using testing::command_result;
using testing::joined;
using testing::run_plot;
using testing::write_fixture;

// Edits the first occurrence only. A `from` that is not in the text is reported by name, and the
// replace that follows then throws std::out_of_range, so a row of bad_runs() whose pattern no
// longer matches the fixture cannot pass by testing the unedited text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Expected texts spell the run directory as DIR because a temp_dir's path is known only at run
// time. Each search starts again from the front, so the loop ends only if `dir` does not contain
// "DIR" itself.
std::string with_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
}

TEST(PlotReading, ReadsTheReportAndTheBlock) {
    const run_results results = parse_run_results("results.txt", fixture_results, 2);
    ASSERT_EQ(results.marker_count, 2);
    ASSERT_EQ(results.haplotypes.size(), 3u);
    EXPECT_EQ(results.haplotypes[1].number, 2);
    EXPECT_EQ(results.haplotypes[1].allele, (std::vector<int>{1, 12}));
    EXPECT_EQ(results.haplotypes[2].frequency, 0.125);
    EXPECT_EQ(results.marker_pvalue, (std::vector<double>{0.0, 0.875}));
    EXPECT_EQ(results.overall_pvalue, 0.125);
    EXPECT_EQ(results.block_line, 16);
}

// Puts a carriage return before each newline of the fixture. One left at the end of a line would
// spoil the last field there, which is the p-value in the block, so marker 2's value is checked as
// well as the marker count.
TEST(PlotReading, WindowsLineEndingsReadTheSame) {
    std::string text;
    for (char c : fixture_results) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const run_results results = parse_run_results("results.txt", text, 2);
    EXPECT_EQ(results.marker_count, 2);
    EXPECT_EQ(results.marker_pvalue[1], 0.875);
}

// Only the run directory is given, so the names of the output file and both charts have to come
// from the run itself: results.txt gives the stem "results". The second half names each file by
// option instead.
TEST(PlotCommand, WritesBothChartsBesideTheOutputFile) {
    temp_dir dir;
    write_fixture(dir);
    const command_result run = run_plot({dir.path().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, with_dir("wrote DIR/results.pvalues.svg (2 markers)\n"
                                "wrote DIR/results.haplotypes.svg (3 haplotypes)\n",
                                dir.path().string()));
    EXPECT_TRUE(dir.exists("results.pvalues.svg"));
    EXPECT_TRUE(dir.exists("results.haplotypes.svg"));

    // The merged table has the report's layout without the p-values.
    dir.write("mergerare.txt", fixture_results.substr(0, fixture_results.find("   1    2")));
    // The p-values come from one file and the haplotypes from another. The second is cut inside
    // the family list, right after "1 1", and is still accepted, so the p-value block is demanded
    // only of the file given as --results. --prefix replaces the whole path and stem of both
    // charts, which keeps this run from overwriting the first one's.
    const command_result merged = run_plot({"--results", (dir.path() / "results.txt").string(), "--haplotypes",
                                            (dir.path() / "mergerare.txt").string(), "--prefix",
                                            (dir.path() / "merged").string()});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, with_dir("wrote DIR/merged.pvalues.svg (2 markers)\n"
                                   "wrote DIR/merged.haplotypes.svg (3 haplotypes)\n",
                                   dir.path().string()));
}

// One faulty run: the fixture with a single thing wrong, and the complete error text it must give.
// Line numbers in `parameters` count from 1, as in the messages. The rows leave `status` at 1, the
// status for a fault in the files, as opposed to 2 for a fault on the command line.
struct bad_run {
    const char* name;
    std::string results;                    // the output file ("" leaves it out)
    std::map<int, std::string> parameters;  // line number -> new text
    std::string markers;                    // a markers file to pass ("" passes none)
    std::string expected;                   // standard error, DIR for the run directory
    int status = 1;
};

// These strings are built in the order they stand, so block_start has to come before before_block.
// The fixture string they cut up is defined in the included header and is therefore ready earlier.
const std::string block_start = "\n\nThe pvalues of the tests";
// The match begins at the first of the two empty lines, and the + 1 keeps that line's newline. The
// text thus ends after a complete report and one empty line, with no trace of the block heading.
const std::string before_block = fixture_results.substr(0, fixture_results.find(block_start) + 1);
const std::string after_first = fixture_results.substr(0, fixture_results.find("2th marker"));
const std::string after_second = fixture_results.substr(0, fixture_results.find("Overall"));

// Ending for the cases where the text simply runs out. A block with a wrong number of p-values but
// an overall line is not one of them: it gets its own explanation.
const char* const not_finished = ": the run has not finished, or the file was cut short\n";
// Ending for the cases where both files can be read by themselves but disagree on markers, alleles
// or replicates.
const char* const not_theirs = ": these parameters do not belong to that output file\n";

std::vector<bad_run> bad_runs() {
    // Two of the numbers, traced. "allele count": codes start at 0, so 12 alleles allow 0 to 11
    // and haplotype 2's code 12 is one too many. "replicate count": with R = 3 a p-value must be a
    // multiple of 1/6; marker 1's 0 is one, but 0.875 * 6 = 5.25 is not whole, so the message
    // names marker 2.
    return {
        {"no output file", "", {}, "",
         "hapshare-plot: cannot read the output file DIR/results.txt: the run has not written it (or it lies "
         "elsewhere)\n"},
        {"not an output file", "hello\n", {}, "",
         "hapshare-plot: DIR/results.txt line 1: expected \"No. of total haplotypes:\", found \"hello\": this is not a "
         "hapshare output file\n"},
        {"no block", before_block, {}, "",
         std::string("hapshare-plot: DIR/results.txt: no p-value block (\"The pvalues of the tests\") after the "
                     "haplotype report: the run has not finished, or the file was cut short\n")},
        {"no block, test off", before_block, {{3, "0"}}, "",
         "hapshare-plot: DIR/results.txt: no p-value block (\"The pvalues of the tests\") after the haplotype report: "
         "the run skipped the association test (its analysis mode is 0, not 2)\n"},
        {"report cut short", fixture_results.substr(0, fixture_results.find("           3")), {}, "",
         std::string("hapshare-plot: DIR/results.txt line 6: expected the line of haplotype 3 of 3, found the end of "
                     "the file") + not_finished},
        {"block cut after one marker", after_first, {}, "",
         std::string("hapshare-plot: DIR/results.txt line 19: expected the p-value of marker 2 of 2 (\"2th marker  "
                     "p\"), found the end of the file") + not_finished},
        {"no overall line", after_second, {}, "",
         std::string("hapshare-plot: DIR/results.txt line 20: expected the line \"Overall     p\", found the end of "
                     "the file") + not_finished},
        {"fewer p-values than markers", replaced(fixture_results, "2th marker  0.875000\n", ""), {}, "",
         "hapshare-plot: DIR/results.txt line 19: expected the p-value of marker 2 of 2 (\"2th marker  p\"), found "
         "\"Overall     0.125000\": the block has fewer p-values than the report has markers\n"},
        {"more p-values than markers", replaced(fixture_results, "Overall", "3th marker  0.500000\nOverall"), {}, "",
         "hapshare-plot: DIR/results.txt line 20: expected the line \"Overall     p\" after 2 marker p-values, found "
         "\"3th marker  0.500000\": the block has more p-values than the report has markers\n"},
        {"marker count", fixture_results, {{9, "3"}, {11, "1 2 3"}, {13, "2 2 2"}}, "",
         std::string("hapshare-plot: DIR/parameters line 9: marker_count is 3, but DIR/results.txt holds 2 markers") +
             not_theirs},
        {"allele count", fixture_results, {{13, "2 12"}}, "",
         std::string("hapshare-plot: DIR/parameters line 13: marker 2 has 12 alleles, but haplotype 2 in "
                     "DIR/results.txt carries allele code 12 there") + not_theirs},
        {"replicate count", fixture_results, {{15, "3"}}, "",
         std::string("hapshare-plot: DIR/parameters line 15: replicate_count is 3, but the p-value of marker 2 in "
                     "DIR/results.txt (0.875000) is no multiple of 1/(2R)") + not_theirs},
        {"markers file too long", fixture_results, {}, "a 100000\nb 150000\nc 200000\n",
         "hapshare-plot: DIR/markers.txt: lists 3 markers, but DIR/parameters has 2\n"},
        {"markers file elsewhere", fixture_results, {}, "id pos\na 100000\nb 150001\n",
         "hapshare-plot: DIR/markers.txt line 3: b (marker 2) lies at 150001 bp, but line 11 of DIR/parameters puts "
         "it at 150000 bp\n"},
        {"allele table lacks a code", fixture_results, {},
         "a\t100000\t0\tA\na\t100000\t1\tG\nb\t150000\t0\tC\nb\t150000\t1\tT\n",
         "hapshare-plot: DIR/markers.txt line 3: b (marker 2) has no allele of code 12, which haplotype 2 in "
         "DIR/results.txt carries\n"},
        {"marker lines apart", fixture_results, {}, "a 100000 0 A\nb 150000 0 C\na 100000 1 G\n",
         "hapshare-plot: DIR/markers.txt line 3: marker \"a\" comes back after other markers (first seen on line 1); "
         "a marker's lines must stand together\n"},
    };
}

// Compares the whole of standard error, so a second message or a stray warning fails the case just
// as a wrong wording does. Standard output must stay empty and the p-value chart must not appear.
TEST(PlotCommand, RefusesWithOneLine) {
    for (const bad_run& bad : bad_runs()) {
        SCOPED_TRACE(bad.name);
        // A new directory for each row, so that no output file, markers file or chart of an
        // earlier row can affect the next one.
        temp_dir dir;
        std::vector<std::string> parameters = fixture_parameters();
        // The table counts lines from 1 and the vector from 0.
        for (const auto& [line, text] : bad.parameters) parameters[static_cast<std::size_t>(line - 1)] = text;
        dir.write("parameters", joined(parameters));
        // With an empty text the file is not created at all, which is what the "no output file"
        // row needs; an empty file would be a different fault.
        if (!bad.results.empty()) dir.write("results.txt", bad.results);
        std::vector<std::string> args{dir.path().string()};
        if (!bad.markers.empty()) {
            dir.write("markers.txt", bad.markers);
            // Uses the form with an equals sign; the byte-order mark test passes the same option
            // as two arguments.
            args.push_back("--markers=" + (dir.path() / "markers.txt").string());
        }
        const command_result run = run_plot(args);
        EXPECT_EQ(run.status, bad.status);
        EXPECT_EQ(run.err, with_dir(bad.expected, dir.path().string()));
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(dir.exists("results.pvalues.svg"));
    }
}

// The two charts are put in place together or not at all, and only over
// regular files: a directory or a device where one goes stops the plot
// before either is written, and the device is left alone.
TEST(PlotCommand, WritesBothChartsOrNeither) {
    {
        temp_dir dir;
        write_fixture(dir);
        // The obstacle sits at the haplotype chart, the one reported second. A plot that wrote its
        // charts one after the other would already have left the p-value chart behind when it met
        // the directory, and the last check of this block would see it.
        std::filesystem::create_directory(dir.path() / "results.haplotypes.svg");
        const command_result run = run_plot({dir.path().string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, with_dir("hapshare-plot: can't write the file DIR/results.haplotypes.svg: Is a directory\n",
                                    dir.path().string()));
        EXPECT_FALSE(dir.exists("results.pvalues.svg"));
    }
    temp_dir dir;
    write_fixture(dir);
    // Now the obstacle is at the first chart and the second must not appear. Without the right to
    // make a device node the test is skipped from here on, but the directory case above has run by
    // then and its failures still count.
    if (mknod((dir.path() / "results.pvalues.svg").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    const command_result run = run_plot({dir.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, with_dir("hapshare-plot: can't write the file DIR/results.pvalues.svg: it is a character "
                                "device, not a regular file\n",
                                dir.path().string()));
    // Still a device afterwards: the plot neither replaced it by renaming a finished file over it
    // nor removed it.
    EXPECT_TRUE(std::filesystem::is_character_file(dir.path() / "results.pvalues.svg"));
    EXPECT_FALSE(dir.exists("results.haplotypes.svg"));
}

// A named pipe given as an input would be read without end; a byte-order
// mark starting an input is skipped.
TEST(PlotCommand, ReadsRegularFilesAndSkipsAByteOrderMark) {
    {
        temp_dir dir;
        write_fixture(dir);
        // mkfifo fails if the name exists, so the regular file has to go first.
        std::filesystem::remove(dir.path() / "results.txt");
        ASSERT_EQ(mkfifo((dir.path() / "results.txt").c_str(), 0666), 0);
        // Nothing ever writes to the pipe, so an ordinary blocking open for reading would wait for
        // a writer and hang the test instead of failing it. The kind of file must be known before
        // it is opened that way.
        const command_result run = run_plot({dir.path().string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, with_dir("hapshare-plot: can't read the file DIR/results.txt: it is a named pipe (FIFO), "
                                    "not a regular file\n",
                                    dir.path().string()));
    }
    // Two runs that differ only in the mark, which the second has at the start of all four inputs:
    // parameters, output file, results table and markers file.
    temp_dir plain, marked;
    for (const temp_dir* dir : {&plain, &marked}) {
        const std::string mark = dir == &marked ? "\xEF\xBB\xBF" : "";
        dir->write("parameters", mark + joined(fixture_parameters()));
        dir->write("results.txt", mark + fixture_results);
        // This is the default place of the table, so it is read without an option and its header
        // line is tested with a mark in front as well.
        dir->write("results.pvalues.tsv", mark + joined(testing::fixture_table_lines()));
        dir->write("markers.txt", mark + "id pos\na 100000\nb 150000\n");
        const command_result run = run_plot({dir->path().string(), "--markers", (dir->path() / "markers.txt").string()});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // Equality of the whole files also catches a mark that is tolerated but carried along, for
    // instance into a label. It holds across two directories only because the charts do not
    // contain the path of the run.
    EXPECT_EQ(marked.read("results.pvalues.svg"), plain.read("results.pvalues.svg"));
    EXPECT_EQ(marked.read("results.haplotypes.svg"), plain.read("results.haplotypes.svg"));
}

// None of these calls names a run directory, so the faults must be found while the arguments are
// read, before any file is needed. Status 2 separates them from status 1, a run that cannot be
// drawn; asking for help is no fault and gives 0.
TEST(PlotCommand, CommandLineFaultsEndWithStatusTwo) {
    const command_result unknown = run_plot({"--bogus"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "hapshare-plot: unknown option --bogus (see hapshare-plot --help)\n");
    const command_result bare = run_plot({"--markers"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err, "hapshare-plot: --markers needs a file name (see hapshare-plot --help)\n");
    EXPECT_EQ(run_plot({"--help"}).status, 0);
}

}  // namespace
}  // namespace hapshare::plot
