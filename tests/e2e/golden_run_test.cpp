// The whole program on small inputs, against expected files worked out by
// hand: the console text, the output file and mergerare.txt are compared
// whole. Each case is a directory under tests/e2e/golden/ holding the run's
// `parameters` and `pedigree` and the expected texts:
//   expected_stdout     everything the run prints
//   expected_output     the output file named in `parameters` (out.txt)
//   expected_mergerare  mergerare.txt; absent when the run must not write it
//   expected_table      the results table out.pvalues.tsv; absent likewise
//   expected_status     the exit status; absent for 0
// Standard error must stay empty. How each file was checked is in
// golden/README.md; golden/hand_check.py redoes the working.
//
// HAPSHARE_UPDATE_GOLDEN=1 in the environment makes the test rewrite the
// expected files from the program's outputs instead of comparing (for a
// deliberate change of output; re-check the new files by hand and with
// hand_check.py before committing them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "test_support.h"

namespace hapshare {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_program;
using testing::temp_dir;

const fs::path golden_root = fs::path(HAPSHARE_SOURCE_DIR) / "tests" / "e2e" / "golden";

struct golden_case {
    const char* name;
    const char* shows;
};

void PrintTo(const golden_case& c, std::ostream* os) { *os << c.name; }

// The same three-marker pedigree with every combination of the two switches,
// then merging on other inputs.
const golden_case golden_cases[] = {
    {"three_markers_test", "merging off, test on: centred traits, two segments, a replicate tying a zero statistic"},
    {"three_markers_no_test", "merging and test off: the report alone, nothing before DONE, no mergerare.txt"},
    {"three_markers_merged", "a haplotype merged: the test runs on the merged phases, other p-values"},
    {"three_markers_merged_no_test", "merging on, test off: mergerare.txt written, the output file the report alone"},
    {"all_rare", "a cut-off above every frequency: the merging's message, status 1, the earlier output file kept"},
    {"two_groups_merged", "a family with two groups whose mother's rare haplotype is merged"},
    {"two_groups_nothing_rare", "the same pedigree with nothing rare: mergerare.txt repeats the report"},
    {"repeated_position", "markers 2 and 3 at one position: both split at marker 2, the same p-value"},
    {"single_marker", "one marker: position 0, one marker line and Overall; merging by allele-code distance"},
};

bool updating_golden_files() {
    const char* value = std::getenv("HAPSHARE_UPDATE_GOLDEN");
    return value != nullptr && std::string(value) == "1";
}

std::string optional_file(const fs::path& path, const std::string& absent) {
    return fs::exists(path) ? read_file(path) : absent;
}

void write_or_remove(const fs::path& path, bool keep, const std::string& text) {
    if (!keep) {
        fs::remove(path);
        return;
    }
    std::ofstream(path, std::ios::binary) << text;
}

// The texts a run leaves, in the expected files' terms.
struct run_texts {
    std::string stdout_text, output, status;
    bool wrote_mergerare = false;
    std::string mergerare;
    bool wrote_table = false;
    std::string table;
};

void prepare_case(const std::string& name, const temp_dir& dir) {
    const fs::path source = golden_root / name;
    dir.write("parameters", read_file(source / "parameters"));
    dir.write("pedigree", read_file(source / "pedigree"));
    dir.write("out.txt", "an earlier report\n");  // the report replaces it
}

std::set<std::string> file_names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

run_texts run_in(const temp_dir& dir) {
    const auto result = run_program(dir.path());
    EXPECT_EQ(result.err, "");
    run_texts texts;
    texts.stdout_text = result.out;
    texts.output = dir.read("out.txt");
    texts.status = std::to_string(result.status) + "\n";
    texts.wrote_mergerare = dir.exists("mergerare.txt");
    if (texts.wrote_mergerare) texts.mergerare = dir.read("mergerare.txt");
    texts.wrote_table = dir.exists("out.pvalues.tsv");
    if (texts.wrote_table) texts.table = dir.read("out.pvalues.tsv");
    return texts;
}

class GoldenRun : public ::testing::TestWithParam<golden_case> {};

TEST_P(GoldenRun, GivesTheHandCheckedOutputs) {
    const std::string name = GetParam().name;
    const fs::path expected = golden_root / name;
    temp_dir dir;
    prepare_case(name, dir);
    const run_texts got = run_in(dir);
    if (updating_golden_files()) {
        write_or_remove(expected / "expected_stdout", true, got.stdout_text);
        write_or_remove(expected / "expected_output", true, got.output);
        write_or_remove(expected / "expected_mergerare", got.wrote_mergerare, got.mergerare);
        write_or_remove(expected / "expected_table", got.wrote_table, got.table);
        write_or_remove(expected / "expected_status", got.status != "0\n", got.status);
        GTEST_SKIP() << "rewrote the expected files of " << name;
    }
    EXPECT_EQ(got.stdout_text, read_file(expected / "expected_stdout")) << GetParam().shows;
    EXPECT_EQ(got.output, read_file(expected / "expected_output")) << GetParam().shows;
    EXPECT_EQ(got.status, optional_file(expected / "expected_status", "0\n")) << GetParam().shows;
    const bool want_mergerare = fs::exists(expected / "expected_mergerare");
    EXPECT_EQ(got.wrote_mergerare, want_mergerare) << GetParam().shows;
    const bool want_table = fs::exists(expected / "expected_table");
    EXPECT_EQ(got.wrote_table, want_table) << GetParam().shows;
    std::set<std::string> files = {"out.txt", "parameters", "pedigree"};
    if (want_mergerare) files.insert("mergerare.txt");
    if (want_table) files.insert("out.pvalues.tsv");
    EXPECT_EQ(file_names(dir.path()), files) << "no other file is left behind";
    if (want_mergerare && got.wrote_mergerare) {
        EXPECT_EQ(got.mergerare, read_file(expected / "expected_mergerare")) << GetParam().shows;
    }
    if (want_table && got.wrote_table) {
        EXPECT_EQ(got.table, read_file(expected / "expected_table")) << GetParam().shows;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenRun, ::testing::ValuesIn(golden_cases),
                         [](const ::testing::TestParamInfo<golden_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(GoldenRuns, EveryCaseDirectoryIsListed) {
    std::set<std::string> listed;
    for (const golden_case& c : golden_cases) listed.insert(c.name);
    for (const auto& entry : fs::directory_iterator(golden_root)) {
        if (fs::exists(entry.path() / "parameters")) {
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " is not run";
        }
    }
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = read_file(entry.path());
    return files;
}

// The generator starts from the same seeds in every run, and a second run in
// the same directory rewrites the report and mergerare.txt from scratch.
TEST(GoldenRuns, RunningTwiceGivesIdenticalFiles) {
    for (const char* name : {"three_markers_test", "three_markers_merged"}) {
        temp_dir dir;
        prepare_case(name, dir);
        const run_texts first = run_in(dir);
        const auto files = snapshot(dir.path());
        const run_texts second = run_in(dir);
        EXPECT_EQ(second.stdout_text, first.stdout_text) << name;
        EXPECT_EQ(snapshot(dir.path()), files) << name;
    }
}

}  // namespace
}  // namespace hapshare
