// hapshare-scan end to end: the real programs on simulated filesets in a
// temporary directory. Every window's directory holds what hapshare-prepare
// over the window's markers and hapshare there write; the tables do not
// depend on the thread count, on how often the scan was stopped and resumed,
// or on whether it ran in one process or as a workflow's steps; a window that
// fails is reported and left out; bad input stops with one line.
#include <gtest/gtest.h>
#include <htslib/tbx.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/results_table.h"
#include "driver/version.h"
#include "scan/replicate_extremes_file.h"
#include "scan/scan_pvalues.h"
#include "scan/scan_tables.h"
#include "scan_driver/input_fingerprint.h"
#include "scan_driver/scan_directory.h"
#include "scan_driver/scan_plan.h"
#include "scan_driver/window_layout.h"
#include "test_support.h"
#include "tools/prepare_filesets.h"
#include "tools/prepare_support.h"
#include "tools/scan_support.h"

namespace hapshare::scan {
namespace {

namespace fs = std::filesystem;
using hapshare::testing::read_file;
using hapshare::testing::run_program;
using hapshare::testing::run_shell;
using hapshare::testing::temp_dir;
using testing::final_files;
using testing::read_text_fileset;
using testing::run_scan;
using testing::simulate_fileset;
using testing::table_rows;
using testing::write_text_fileset;

// 40 families over 30 SNPs, the first 12 on chromosome 21 and the rest on 3,
// so that the scan's order (3 before 21) is not the input's.
void two_chromosome_fileset(const temp_dir& dir) {
    simulate_fileset(dir, "data", 40, 30, 5, 20, 14);
    testing::text_fileset f = read_text_fileset(dir.path() / "data");
    for (std::size_t j = 0; j < f.map.size(); ++j) f.map[j][0] = j < 12 ? "21" : "3";
    write_text_fileset(dir.path() / "data", f);
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The directory name of every row of windows.tsv.
std::vector<std::string> window_names(const std::vector<std::vector<std::string>>& windows) {
    std::map<std::string, int> per_chromosome;
    for (std::size_t r = 1; r < windows.size(); ++r) ++per_chromosome[windows[r][0]];
    std::vector<std::string> names;
    for (std::size_t r = 1; r < windows.size(); ++r)
        names.push_back(window_directory_name(windows[r][0], std::stoi(windows[r][1]),
                                              window_number_digits(per_chromosome[windows[r][0]])));
    return names;
}

TEST(ScanProgram, EveryWindowIsWhatPrepareAndHapshareWriteThere) {
    temp_dir dir;
    two_chromosome_fileset(dir);
    const struct {
        std::vector<std::string> windows, analysis;
        std::size_t count;
    } shapes[] = {
        {{"--window", "8", "--step", "3"}, {}, 8},
        {{"--window", "6", "--step", "6"}, {}, 5},
        {{"--window", "all"}, {}, 2},
        {{"--window", "5", "--step", "2"}, {"--merge", "--cutoff", "0.1", "--segment-length", "3", "--no-centre"}, 13},
    };
    for (std::size_t s = 0; s < std::size(shapes); ++s) {
        const std::string out = "scan" + std::to_string(s);
        const std::vector<std::string> analysis = with({"--replicates", "100"}, shapes[s].analysis);
        const auto r = run_scan(dir.path(), with(with({"--file", "data", "--out", out, "--keep-windows", "--threads", "3"},
                                                      shapes[s].windows),
                                                 analysis));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto windows = table_rows(dir.read(out + "/windows.tsv"));
        const auto markers = table_rows(dir.read(out + "/markers.tsv"));
        ASSERT_EQ(windows.size(), shapes[s].count + 1) << out;
        EXPECT_EQ(windows[1][0], "3") << "chromosome 3 comes before 21";
        const std::vector<std::string> names = window_names(windows);

        std::size_t marker_row = 1;
        for (std::size_t w = 1; w < windows.size(); ++w) {
            const std::string& name = names[w - 1];
            ASSERT_EQ(windows[w][14], "ok") << name;
            std::string list;
            std::vector<std::vector<std::string>> rows;
            for (; marker_row < markers.size() && markers[marker_row][0] == windows[w][0] &&
                   markers[marker_row][3] == windows[w][1];
                 ++marker_row) {
                list += markers[marker_row][1] + "\n";
                rows.push_back(markers[marker_row]);
            }
            ASSERT_EQ(std::to_string(rows.size()), windows[w][6]) << name;
            const std::string ref = "ref-" + out + "-" + name;
            dir.write(ref + ".txt", list);
            const auto prepared = run_program(dir.path(), HAPSHARE_PREPARE_BINARY,
                                              with({"--file", "data", "--markers", ref + ".txt", "--out", ref}, analysis));
            ASSERT_EQ(prepared.status, 0) << prepared.out;
            const auto ran = run_program(dir.path() / ref);
            ASSERT_EQ(ran.status, 0) << ran.out;

            auto expected = hapshare::testing::snapshot(dir.path() / ref);
            expected.erase("prepare.log");  // its command line and directory are the run's own
            auto actual = hapshare::testing::snapshot(dir.path() / out / "windows" / name);
            ASSERT_EQ(actual.erase("window.txt"), 1u) << name;
            ASSERT_EQ(actual.erase("window.extremes"), 1u) << name;
            ASSERT_EQ(actual.size(), expected.size()) << name;
            for (const auto& [file, text] : expected) EXPECT_EQ(actual[file], text) << name << " " << file;

            // The tables hold the window's results table, field for field.
            const auto results = table_rows(expected["results.pvalues.tsv"]);
            ASSERT_EQ(results.size(), rows.size() + 2) << name;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i][2], results[i + 1][1]);
                EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 5, rows[i].end()),
                          std::vector<std::string>(results[i + 1].begin() + 2, results[i + 1].end()))
                    << name << " marker " << i + 1;
            }
            EXPECT_EQ(std::vector<std::string>(windows[w].begin() + 9, windows[w].begin() + 12),
                      std::vector<std::string>(results.back().begin() + 3, results.back().end()))
                << name;
            EXPECT_EQ(windows[w][7], "40");
        }
        EXPECT_EQ(marker_row, markers.size());
    }
}

// By default a window keeps only its summary and replicate extremes; the
// tables and plots are those of a scan that keeps everything, whatever the
// thread count.
TEST(ScanProgram, WindowsKeepOnlyWhatTheTablesNeedAndThreadsChangeNothing) {
    temp_dir dir;
    two_chromosome_fileset(dir);
    const std::vector<std::string> common = {"--file", "data", "--window", "6", "--step", "4", "--replicates", "200"};
    ASSERT_EQ(run_scan(dir.path(), with(common, {"--out", "kept", "--keep-windows", "--threads", "1"})).status, 0);
    const std::string expected = final_files(dir.path() / "kept");
    for (const char* threads : {"2", "5", "16"}) {
        const std::string out = std::string("threads") + threads;
        const auto r = run_scan(dir.path(), with(common, {"--out", out, "--threads", threads}));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(final_files(dir.path() / out), expected) << threads << " threads";
        for (const fs::directory_entry& window : fs::directory_iterator(dir.path() / out / "windows")) {
            std::set<std::string> names;
            for (const fs::directory_entry& file : fs::directory_iterator(window.path()))
                names.insert(file.path().filename().string());
            EXPECT_EQ(names, (std::set<std::string>{"window.extremes", "window.txt"})) << window.path();
        }
    }
    // HAPSHARE_THREADS stands in for --threads.
    const auto r = run_shell(dir.path(), "HAPSHARE_THREADS=3 '" + std::string(HAPSHARE_SCAN_BINARY) +
                                             "' --file data --window 6 --step 4 --replicates 200 --out env </dev/null");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(final_files(dir.path() / "env"), expected);
}


// Every window has the same families in the same order and the same seed, so
// replicate r flips the same signs in every window: two windows over the same
// genotypes (the second a copy of the first, moved along the chromosome)
// have the same replicates, bit for bit, and hence the same extremes.
TEST(ScanProgram, WindowsDrawTheSameSigns) {
    temp_dir dir;
    simulate_fileset(dir, "ten", 60, 10, 11, 100, 4);
    testing::text_fileset f = read_text_fileset(dir.path() / "ten");
    const std::size_t markers = f.map.size();
    for (std::size_t j = 0; j < markers; ++j) {
        std::vector<std::string> copy = f.map[j];
        copy[1] = "copy-" + copy[1];
        copy[3] = std::to_string(std::stoll(copy[3]) + 500000);
        f.map.push_back(copy);
    }
    for (auto& line : f.ped)
        for (std::size_t k = 0; k < 2 * markers; ++k) line.push_back(line[6 + k]);
    write_text_fileset(dir.path() / "twice", f);
    const auto r = run_scan(dir.path(), {"--file", "twice", "--window", "10", "--step", "10", "--out", "s",
                                         "--replicates", "500"});
    ASSERT_EQ(r.status, 0) << r.out;
    const stored_extremes first = read_replicate_extremes((dir.path() / "s/windows/20-0001/window.extremes").string());
    const stored_extremes second = read_replicate_extremes((dir.path() / "s/windows/20-0002/window.extremes").string());
    ASSERT_EQ(first.extremes.replicate_count(), 500);
    EXPECT_EQ(first.extremes.maximum, second.extremes.maximum);
    EXPECT_EQ(first.extremes.minimum, second.extremes.minimum);
    EXPECT_EQ(first.extremes.observed_maximum, second.extremes.observed_maximum);
    // The replicates are not all alike: they are draws, not copies of the data.
    EXPECT_NE(*std::min_element(first.extremes.maximum.begin(), first.extremes.maximum.end()),
              *std::max_element(first.extremes.maximum.begin(), first.extremes.maximum.end()));
    const auto windows = table_rows(dir.read("s/windows.tsv"));
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(windows[1].begin() + 8, windows[1].end()),
              std::vector<std::string>(windows[2].begin() + 8, windows[2].end()));
}

// A window whose analysis stops does not stop the scan. Merging with a
// cut-off above every haplotype's frequency stops hapshare ("no haplotype
// with frequencies more an ..."), which befalls the windows of many markers
// and rare haplotypes and spares the others; a segment whose haplotypes
// cannot be numbered in 32 bits stops it too.
TEST(ScanProgram, WindowsThatFailAreReportedAndLeftOut) {
    temp_dir dir;
    simulate_fileset(dir, "data", 40, 30, 21);
    const auto r = run_scan(dir.path(), {"--file", "data", "--window", "8", "--step", "4", "--out", "s",
                                         "--replicates", "300", "--merge", "--cutoff", "0.4", "--keep-windows"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto windows = table_rows(dir.read("s/windows.tsv"));
    ASSERT_EQ(windows.size(), 8u);  // starts 0, 4, ..., 20 and 22
    std::vector<std::string> failed;
    std::vector<const window_extremes*> ran;
    std::vector<stored_extremes> stored;
    stored.reserve(windows.size());
    for (std::size_t w = 1; w < windows.size(); ++w) {
        const std::string name = window_directory_name("20", static_cast<int>(w), 4);
        const fs::path window = dir.path() / "s/windows" / name;
        const auto files = hapshare::testing::snapshot(window);
        // hapshare itself, run in the window's directory, fails exactly there.
        const auto again = run_program(window);
        if (windows[w][14] == "ok") {
            EXPECT_EQ(again.status, 0) << name;
            stored.push_back(read_replicate_extremes((window / "window.extremes").string()));
            continue;
        }
        failed.push_back(windows[w][1]);
        EXPECT_EQ(again.status, 1) << name;
        EXPECT_EQ(windows[w][14], failure_status(again.out)) << name;
        EXPECT_EQ(windows[w][14].rfind("failed: no haplotype with frequencies more an 0.400000", 0), 0u);
        EXPECT_EQ(std::vector<std::string>(windows[w].begin() + 8, windows[w].begin() + 14),
                  std::vector<std::string>(6, ""));
        // What hapshare-prepare writes is there; hapshare wrote nothing.
        EXPECT_EQ(files.count("pedigree.txt"), 1u);
        EXPECT_EQ(files.count("results.txt") + files.count("window.extremes"), 0u);
        EXPECT_NE(dir.read("s/scan.log").find(name + ", window " + windows[w][1] + " of chromosome 20"),
                  std::string::npos);
    }
    ASSERT_FALSE(failed.empty());
    ASSERT_FALSE(stored.empty());
    for (const stored_extremes& s : stored) ran.push_back(&s.extremes);
    const auto expected = scan_wide_pvalues(ran);
    std::size_t k = 0;
    for (std::size_t w = 1; w < windows.size(); ++w) {
        if (windows[w][14] != "ok") continue;
        EXPECT_EQ(windows[w][12], pvalue_text(expected[k]->upper));
        EXPECT_EQ(windows[w][13], pvalue_text(expected[k]->two_sided));
        ++k;
    }
    for (const auto& row : table_rows(dir.read("s/markers.tsv")))
        EXPECT_EQ(std::count(failed.begin(), failed.end(), row[3]), 0) << "a failed window has no marker rows";
    EXPECT_NE(r.out.find(std::to_string(failed.size()) + " window"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" left out of the scan-wide p-values:"), std::string::npos) << r.out;

    // A segment too large to enumerate fails its window alone: chromosome 1
    // has 35 markers in one segment, chromosome 2 has 10.
    simulate_fileset(dir, "long", 30, 45, 3);
    testing::text_fileset g = read_text_fileset(dir.path() / "long");
    for (std::size_t j = 0; j < g.map.size(); ++j) g.map[j][0] = j < 35 ? "1" : "2";
    write_text_fileset(dir.path() / "long", g);
    const auto l = run_scan(dir.path(), {"--file", "long", "--window", "all", "--segment-length", "40", "--out", "l",
                                         "--replicates", "50"});
    ASSERT_EQ(l.status, 0) << l.out;
    const auto long_windows = table_rows(dir.read("l/windows.tsv"));
    ASSERT_EQ(long_windows.size(), 3u);
    EXPECT_EQ(long_windows[1][14].rfind("failed: segment 1 (markers 1-35): the product of its markers' allele counts passes 2147483647", 0),
              0u) << long_windows[1][14];
    EXPECT_EQ(long_windows[2][14], "ok");
}


// Input a scan cannot run with stops it with one line and status 1 before it
// writes anything; a command line it cannot read stops it with status 2.
TEST(ScanProgram, BadInputStopsWithOneLineAndWritesNothing) {
    temp_dir dir;
    simulate_fileset(dir, "data", 30, 45, 3);
    testing::text_fileset f = read_text_fileset(dir.path() / "data");
    for (std::size_t j = 0; j < f.map.size(); ++j) f.map[j][0] = j < 35 ? "1" : "2";
    write_text_fileset(dir.path() / "data", f);
    // A Mendelian error: both parents of family 3 1/1 at marker 5, a child 2/2.
    for (auto& line : f.ped)
        if (line[0] == "3") line[6 + 8] = line[7 + 8] = line[2] == "0" ? "1" : "2";
    write_text_fileset(dir.path() / "mendel", f);
    std::filesystem::create_directory(dir.path() / "dir.map");
    dir.write("dir.ped", "");

    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;  // the whole of standard output, or its start when it ends in "..."
    } cases[] = {
        {{"--file", "data", "--chr", "9"}, 1,
         "hapshare-scan: --chr 9: the input has no marker on chromosome 9 (its chromosomes: 1, 2)\n"},
        {{"--file", "data", "--chr", "2,X"}, 1,
         "hapshare-scan: --chr X: the input has no marker on chromosome X (its chromosomes: 1, 2)\n"},
        {{"--file", "data", "--window", "11", "--step", "5"}, 1,
         "hapshare-scan: chromosome 2 has 10 markers to scan, fewer than one window of 11: choose a smaller "
         "--window, or leave the chromosome out with --chr\n"},
        {{"--file", "data", "--region", "1:0-2070000"}, 1,
         "hapshare-scan: chromosome 1 has ..."},
        {{"--file", "data", "--step", "0"}, 1,
         "hapshare-scan: --step must be at least 1 and at most the window's 5 markers (no marker between windows "
         "left out), found 0\n"},
        {{"--file", "data", "--window", "5", "--step", "6"}, 1,
         "hapshare-scan: --step must be at least 1 and at most the window's 5 markers (no marker between windows "
         "left out), found 6\n"},
        {{"--file", "data", "--window", "0"}, 1, "hapshare-scan: --window must be at least 1 marker, found 0\n"},
        {{"--file", "data", "--window", "all", "--step", "2"}, 1,
         "hapshare-scan: --step moves windows of N markers; --window all has one window per chromosome\n"},
        {{"--file", "data", "--replicates", "0"}, 1, "hapshare-scan: --replicates must be at least 1, found 0\n"},
        {{"--file", "absent"}, 1, "can't open the file ..."},
        {{"--file", "dir"}, 1, "can't open the file ..."},
        {{"--file", "mendel", "--mendel-errors", "stop"}, 1, "hapshare-scan: Mendelian error in family 3 ..."},
        {{"--file", "data", "--window", "many"}, 2, ""},
        {{"--file", "data", "--threads", "0"}, 2, ""},
        {{"--file", "data", "--plan", "--gather"}, 2, ""},
        {{"--gather", "--window", "5"}, 2, ""},
        {{"--run-window", "1-0001", "--file", "data"}, 2, ""},
        {{"--window", "5"}, 2, ""},
    };
    for (const auto& c : cases) {
        const auto r = run_scan(dir.path(), with(c.args, {"--out", "out"}));
        const std::string shown = c.args.back();
        EXPECT_EQ(r.status, c.status) << shown << ": " << r.out << r.err;
        if (c.message.size() > 3 && c.message.substr(c.message.size() - 3) == "...") {
            EXPECT_EQ(r.out.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << r.out;
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        } else {
            EXPECT_EQ(r.out, c.message) << shown;
        }
        if (c.status == 2) {
            EXPECT_NE(r.err, "") << shown;
        }
        EXPECT_FALSE(dir.exists("out")) << shown;
    }
}

// A scan directory belongs to one scan: the same --out with other settings or
// changed input files is refused unless --restart is given, and a directory
// holding other files is refused always.
TEST(ScanProgram, ScanDirectoryBelongsToOneScan) {
    temp_dir dir;
    simulate_fileset(dir, "data", 30, 24, 8);
    const std::vector<std::string> scan = {"--file", "data", "--out", "s", "--window", "8", "--step", "4"};
    ASSERT_EQ(run_scan(dir.path(), with(scan, {"--replicates", "100"})).status, 0);
    const std::string first = final_files(dir.path() / "s");

    // The same command again: every window is done; the same files.
    auto r = run_scan(dir.path(), with(scan, {"--replicates", "100", "--threads", "2"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("resuming the scan in s: 5 of 5 windows are done"), std::string::npos) << r.out;
    EXPECT_EQ(final_files(dir.path() / "s"), first);

    r = run_scan(dir.path(), with(scan, {"--replicates", "200"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "hapshare-scan: s holds a scan of other settings or input files (--replicates is 100 there and "
                     "200 here); give --restart to scan again from nothing there, or choose another --out\n");
    EXPECT_EQ(final_files(dir.path() / "s"), first);

    // Another trait in the same files is another input.
    testing::text_fileset f = read_text_fileset(dir.path() / "data");
    for (auto& line : f.ped)
        if (line[5] != "-9") line[5] = std::to_string(std::stod(line[5]) + 1.0);
    write_text_fileset(dir.path() / "data", f);
    r = run_scan(dir.path(), with(scan, {"--replicates", "100"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(the input file " + (fs::canonical(dir.path()) / "data.ped").string() + " has changed since"),
              std::string::npos)
        << r.out;

    r = run_scan(dir.path(), with(scan, {"--replicates", "100", "--restart"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(final_files(dir.path() / "s"), first);

    dir.write("s/notes.txt", "mine");
    r = run_scan(dir.path(), with(scan, {"--restart"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "hapshare-scan: the directory s holds 1 file hapshare-scan did not write (notes.txt); choose a "
                     "new directory with --out\n");
    EXPECT_EQ(dir.read("s/notes.txt"), "mine");
}


// The workflow's steps, each its own process: --plan, then --run-window for
// every planned window (reading only the window's span of the input, through
// the index of a bgzipped VCF), then --gather. The windows' directories and
// the final files are those of the scan in one process.
TEST(ScanProgram, WorkflowStepsGiveTheWholeScansFiles) {
    temp_dir dir;
    prepare::testing::generated_fileset data = prepare::testing::generate_fileset(7, 30, 30, 2);
    for (std::size_t j = 0; j < data.markers.size(); ++j) data.markers[j].chromosome = j < 12 ? "7" : "3";
    auto how = prepare::testing::random_spelling(data, 3);
    prepare::testing::write_vcf(dir, "data", data, how, false);
    ASSERT_TRUE(prepare::testing::rewrite_vcf(dir.path() / "data.vcf", dir.path() / "data.vcf.gz", "wz"));
    ASSERT_EQ(tbx_index_build((dir.path() / "data.vcf.gz").c_str(), 0, &tbx_conf_vcf), 0);
    const std::vector<std::string> input = {"--vcf", "data.vcf.gz", "--fam", "data.fam", "--window", "5", "--step",
                                            "3", "--replicates", "150", "--keep-windows"};
    const auto whole = run_scan(dir.path(), with(input, {"--out", "whole"}));
    ASSERT_EQ(whole.status, 0) << whole.out;

    const auto planned = run_scan(dir.path(), with(input, {"--out", "steps", "--plan"}));
    ASSERT_EQ(planned.status, 0) << planned.out;
    EXPECT_NE(planned.out.find("planned 10 windows in steps/scan.plan, 0 done\n"), std::string::npos) << planned.out;
    const scan_plan plan = read_plan((dir.path() / "steps/scan.plan").string());
    for (const window_place& place : plan_windows(plan)) {
        const auto job = run_scan(dir.path(), {"--out", "steps", "--run-window", place.window->name, "--keep-windows",
                                               "--threads", "2"});
        ASSERT_EQ(job.status, 0) << job.out;
        EXPECT_EQ(job.out, "the window " + place.window->name + " ran\n");
    }
    // A window job run again finds its window done.
    const std::string first = plan_windows(plan).front().window->name;
    EXPECT_EQ(run_scan(dir.path(), {"--out", "steps", "--run-window", first}).out,
              "the window " + first + " is done\n");
    const auto gathered = run_scan(dir.path(), {"--out", "steps", "--gather"});
    ASSERT_EQ(gathered.status, 0) << gathered.out;

    EXPECT_EQ(final_files(dir.path() / "steps"), final_files(dir.path() / "whole"));
    for (const window_place& place : plan_windows(plan)) {
        auto a = hapshare::testing::snapshot(dir.path() / "whole/windows" / place.window->name);
        auto b = hapshare::testing::snapshot(dir.path() / "steps/windows" / place.window->name);
        ASSERT_EQ(a.size(), b.size()) << place.window->name;
        for (auto& [name, text] : a) {
            if (name == "window.txt") {
                EXPECT_EQ(text.substr(0, text.find("\nseconds ")), b[name].substr(0, b[name].find("\nseconds ")));
                continue;
            }
            EXPECT_EQ(text, b[name]) << place.window->name << " " << name;
        }
    }
    EXPECT_NE(dir.read("steps/scan.log").find("planned by: "), std::string::npos);

    // Steps refused: a job before any plan, a window the plan does not name,
    // a gathering with a window not done.
    auto r = run_scan(dir.path(), {"--out", "nothing", "--gather"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "hapshare-scan: nothing holds no scan plan (nothing/scan.plan): make one first with hapshare-scan "
                     "--plan\n");
    r = run_scan(dir.path(), {"--out", "steps", "--run-window", "9-0001"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "hapshare-scan: the plan in steps has no window \"9-0001\" (its windows are named like 3-0001)\n");
    fs::remove_all(dir.path() / "steps/windows/7-0002");
    r = run_scan(dir.path(), {"--out", "steps", "--gather"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("hapshare-scan: the window 7-0002 is not done (steps/windows/7-0002/window.txt is missing)", 0),
              0u)
        << r.out;
}


// scan.log records the version, the command line, every input file with its
// size and MD5 checksum (as md5sum gives it), what was dropped and why, the
// counts and the times; --chr leaves the other chromosomes out.
TEST(ScanProgram, LogRecordsTheInputAndWhatWasDropped) {
    EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    temp_dir dir;
    simulate_fileset(dir, "data", 30, 45, 3);
    testing::text_fileset f = read_text_fileset(dir.path() / "data");
    for (std::size_t j = 0; j < f.map.size(); ++j) f.map[j][0] = j < 35 ? "1" : "2";
    for (auto& line : f.ped)  // a Mendelian error in family 3 at marker 40, on chromosome 2
        if (line[0] == "3") line[6 + 78] = line[7 + 78] = line[2] == "0" ? "1" : "2";
    write_text_fileset(dir.path() / "data", f);
    const auto r = run_scan(dir.path(), {"--file", "data", "--chr", "chr2", "--window", "5", "--step", "5", "--out",
                                         "s", "--replicates", "100"});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& row : table_rows(dir.read("s/windows.tsv")))
        EXPECT_TRUE(row[0] == "chromosome" || row[0] == "2") << row[0];

    const std::string log = dir.read("s/scan.log");
    const std::string absolute = fs::canonical(dir.path()).string();
    const auto md5 = run_shell(dir.path(), "md5sum data.ped data.map");
    const std::string ped_md5 = md5.out.substr(0, 32), map_md5 = md5.out.substr(md5.out.find('\n') + 1, 32);
    for (const std::string& line :
         {"hapshare-scan " + std::string(program_version) + "\n", "\ncommand: " + std::string(HAPSHARE_SCAN_BINARY) +
                                                                   " --file data --chr chr2 --window 5",
          "\n  " + absolute + "/data.ped\t" + std::to_string(fs::file_size(dir.path() / "data.ped")) + " bytes\tmd5 " +
              ped_md5 + "\n",
          "\n  " + absolute + "/data.map\t" + std::to_string(fs::file_size(dir.path() / "data.map")) + " bytes\tmd5 " +
              map_md5 + "\n",
          std::string("\ndropped 35 markers on other chromosomes than chr2\n"),
          std::string(" at 1 Mendelian error (a family whose genotypes at a marker break Mendel's rules) in 1 family"),
          std::string("\n  Mendelian error in family 3 "),
          std::string("\ncounts: 30 families, "), std::string(" 10 markers read, 10 scanned, 2 windows\n"),
          std::string("\ntime of this run: checksums "), std::string("\nfiles: markers.tsv windows.tsv scan.svg")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(r.out.find("Mendelian error in family 3 "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hapshare::scan
