// The hapshare program around the analysis: its command line, the closing
// prompt with standard input that is not a terminal, outputs committed
// together, and the hold on the output file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/small_run.h"
#include "driver/version.h"
#include "io/output_lock.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_shell;
using testing::temp_dir;

const std::string program = std::string("'") + HAPSHARE_BINARY + "'";

void write_small_run(const temp_dir& dir, const std::map<int, std::string>& edits = {}) {
    dir.write("parameters", testing::joined_lines(testing::edited_lines(testing::small_run_parameters(), edits)));
    dir.write("ped.txt", testing::joined_lines(testing::small_run_pedigree));
}

TEST(Program, HelpAndVersionPrintAndExit) {
    temp_dir dir;
    const auto help = run_shell(dir.path(), program + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: hapshare [--threads N] | --help | --version\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const auto version = run_shell(dir.path(), program + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("hapshare ") + program_version + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "neither reads parameters nor writes anything";
}

TEST(Program, RefusesBadArgumentsWithAUsageLine) {
    const std::string usage = "usage: hapshare [--threads N] | --help | --version\n";
    const std::string count_fault = " takes a whole number of threads from 1 to 1024, not ";
    const struct {
        std::string command, first_line;
    } cases[] = {
        {program + " results.txt", "hapshare: unknown argument \"results.txt\"\n"},
        {program + " --thread 2", "hapshare: unknown argument \"--thread\"\n"},
        {program + " --threads", "hapshare: --threads needs a number of threads\n"},
        {program + " --threads 0", "hapshare: --threads" + count_fault + "\"0\"\n"},
        {program + " --threads -3", "hapshare: --threads" + count_fault + "\"-3\"\n"},
        {program + " --threads=four", "hapshare: --threads" + count_fault + "\"four\"\n"},
        {program + " --threads 1025", "hapshare: --threads" + count_fault + "\"1025\"\n"},
        {"HAPSHARE_THREADS=2.5 " + program, "hapshare: HAPSHARE_THREADS" + count_fault + "\"2.5\"\n"},
        {"HAPSHARE_MEMORY_LIMIT=lots " + program,
         "hapshare: HAPSHARE_MEMORY_LIMIT takes a number of bytes, or of K, M, G or T (as in 4G or 500M), not "
         "\"lots\"\n"},
        {"HAPSHARE_MEMORY_LIMIT=0 " + program,
         "hapshare: HAPSHARE_MEMORY_LIMIT takes a number of bytes, or of K, M, G or T (as in 4G or 500M), not "
         "\"0\"\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        write_small_run(dir);
        const auto result = run_shell(dir.path(), c.command + " </dev/null");
        EXPECT_EQ(result.status, 2) << c.command;
        EXPECT_EQ(result.err, c.first_line + usage) << c.command;
        EXPECT_EQ(result.out, "") << c.command;
        EXPECT_FALSE(dir.exists("out.txt")) << c.command;
    }
}

TEST(Program, AThreadCountRunsTheSameAnalysis) {
    temp_dir plain, threaded;
    write_small_run(plain);
    write_small_run(threaded);
    const auto a = run_shell(plain.path(), program + " </dev/null");
    const auto b = run_shell(threaded.path(), "HAPSHARE_THREADS=9 " + program + " --threads 3 </dev/null");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(threaded.read("out.txt"), plain.read("out.txt"));
}

// A pipe on standard input belongs to the commands around the program: the
// prompt is printed, but nothing is read from it.
TEST(Program, ThePromptNeverConsumesAPipe) {
    temp_dir dir;
    write_small_run(dir);
    const auto result = run_shell(dir.path(), "printf 'a\\nb\\n' | { " + program + " >/dev/null; cat; }");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "a\nb\n");
    const auto prompt = run_shell(dir.path(), "printf 'a\\n' | " + program);
    EXPECT_NE(prompt.out.find("DONE\n Press Enter to continue\n"), std::string::npos);
}

// A run without the test leaves no results table of an earlier run beside its
// report, but a file of that name that is one of its inputs stays.
TEST(Program, ARunWithoutTheTestRemovesAnEarlierTable) {
    temp_dir dir;
    write_small_run(dir);
    ASSERT_EQ(run_shell(dir.path(), program + " </dev/null").status, 0);
    ASSERT_TRUE(dir.exists("out.pvalues.tsv"));
    write_small_run(dir, {{3, "0"}});
    EXPECT_EQ(run_shell(dir.path(), program + " </dev/null").status, 0);
    EXPECT_FALSE(dir.exists("out.pvalues.tsv"));
    EXPECT_EQ(dir.read("out.txt").find("pvalues"), std::string::npos);

    temp_dir inputs;
    write_small_run(inputs, {{3, "0"}, {5, "out.pvalues.tsv out.txt"}});
    inputs.write("out.pvalues.tsv", testing::joined_lines(testing::small_run_pedigree));
    EXPECT_EQ(run_shell(inputs.path(), program + " </dev/null").status, 0);
    EXPECT_EQ(inputs.read("out.pvalues.tsv"), testing::joined_lines(testing::small_run_pedigree));
}

// A second run on the same output file stops at once and changes nothing;
// the hold ends with the run that took it.
TEST(Program, ASecondRunOnTheSameOutputStops) {
    temp_dir dir;
    write_small_run(dir);
    dir.write("out.txt", "an earlier report\n");
    {
        const output_lock held((dir.path() / "out.txt").string(), "out.txt");
        const auto result = run_shell(dir.path(), program + " </dev/null");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out,
                  "can't write the file out.txt: another hapshare run is writing it (lock file .out.txt.lock); wait "
                  "for that run to end or name another output file\n");
        EXPECT_EQ(dir.read("out.txt"), "an earlier report\n");
        EXPECT_FALSE(dir.exists("out.pvalues.tsv"));
    }
    EXPECT_FALSE(dir.exists(".out.txt.lock"));
    EXPECT_EQ(run_shell(dir.path(), program + " </dev/null").status, 0);
    EXPECT_NE(dir.read("out.txt"), "an earlier report\n");
    EXPECT_FALSE(dir.exists(".out.txt.lock")) << "the run removes its lock file";
}

// An output file may have any name the file system allows: its lock file,
// its temporary name and its results table are shortened to fit.
TEST(Program, AnOutputNameOf255BytesIsWritten) {
    temp_dir dir;
    const std::string name = std::string(251, 'r') + ".txt";
    write_small_run(dir, {{5, "ped.txt " + name}});
    const auto result = run_shell(dir.path(), program + " </dev/null");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(dir.read(name).find("The pvalues of the tests"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 4u) << "parameters, ped.txt, the report and its table, and nothing else";
    const std::string table = names[2] == name ? names[3] : names[2];
    EXPECT_EQ(table.size(), 255u);
    EXPECT_TRUE(table.ends_with(".pvalues.tsv")) << table;
    EXPECT_EQ(table.substr(0, 200), std::string(200, 'r'));
}

// A file-size limit (ulimit -f) makes the write fail: the run stops with the
// reason, leaving the earlier outputs and no temporary file.
TEST(Program, AFileSizeLimitStopsTheRunCleanly) {
    // The example's report passes 8 KB; the console's text does not.
    const std::filesystem::path examples = std::filesystem::path(HAPSHARE_SOURCE_DIR) / "examples";
    temp_dir dir;
    for (const char* name : {"parameters", "families.txt"}) dir.write(name, testing::read_file(examples / name));
    dir.write("results.txt", "an earlier report\n");
    const auto result = run_shell(dir.path(), "ulimit -f 8; " + program + " </dev/null");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "can't write the file results.txt: File too large\n");
    EXPECT_EQ(dir.read("results.txt"), "an earlier report\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3)
        << "parameters, families.txt, results.txt, and no temporary file";
}

// An output name that is a link to the program's own standard output (a
// terminal, a pipe, or the file it is redirected to) is refused; replacing
// the file would lose what the program prints after it.
TEST(Program, AnOutputLinkedToStandardOutputIsRefused) {
    temp_dir dir;
    write_small_run(dir, {{5, "ped.txt console"}});
    std::filesystem::create_symlink("/proc/self/fd/1", dir.path() / "console");
    const auto piped = run_shell(dir.path(), "{ " + program + " </dev/null; echo \"status $?\"; } | cat");
    EXPECT_EQ(piped.out,
              "can't write the file console: it is a symbolic link to a named pipe (FIFO), not a regular file\n"
              "status 1\n");
    const auto to_file = run_shell(dir.path(), program + " </dev/null >log.txt; echo \"status $?\"; cat log.txt");
    EXPECT_EQ(to_file.out,
              "status 1\ncan't write the file console: it is the file this program's output goes to; name another "
              "file, or send the output elsewhere\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "console"));
}

// The 1e-10 floor of the standardised sum is absolute: positions in Mb and
// small traits zero every statistic, and the run says so on standard error.
TEST(Program, AStatisticZeroedByTheFloorEverywhereIsReported) {
    const std::filesystem::path golden = std::filesystem::path(HAPSHARE_SOURCE_DIR) / "tests/e2e/golden/three_markers_test";
    temp_dir dir;
    std::string parameters = testing::read_file(golden / "parameters");
    parameters.replace(parameters.find("200000 300000 500000"), 20, "0.2 0.3 0.5");
    dir.write("parameters", parameters);
    std::string pedigree = testing::read_file(golden / "pedigree");
    for (const auto& [from, to] : {std::pair{" -3.0 ", " -3e-6 "}, {" -0.5 ", " -5e-7 "}, {" 0.5 ", " 5e-7 "}})
        pedigree.replace(pedigree.find(from), std::string(from).size(), to);
    dir.write("pedigree", pedigree);
    const auto result = run_shell(dir.path(), program + " </dev/null");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("1th marker  0.500000\n2th marker  0.500000\n3th marker  0.500000\nOverall     0.500000\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err,
              "hapshare: warning: the statistic is 0 at every marker: at each one the family scores' sum of squares "
              "lies below the floor of 1e-10, so every p-value is 0.5 (are the positions in Mb, or the traits in very "
              "small units? write positions in base pairs and traits in units near 1)\n");
    // The same data in base pairs and the traits as given: no warning.
    temp_dir plain;
    plain.write("parameters", testing::read_file(golden / "parameters"));
    plain.write("pedigree", testing::read_file(golden / "pedigree"));
    EXPECT_EQ(run_shell(plain.path(), program + " </dev/null").err, "");
}

// A lock file that a killed run left goes; one a run holds stays.
TEST(OutputLock, OnlyAStaleLockFileIsRemoved) {
    temp_dir dir;
    const std::string out = (dir.path() / "out.txt").string();
    dir.write(".out.txt.lock", "");
    remove_stale_lock(out);
    EXPECT_FALSE(dir.exists(".out.txt.lock"));
    {
        const output_lock held(out, "out.txt");
        remove_stale_lock(out);
        EXPECT_TRUE(dir.exists(".out.txt.lock"));
    }
    EXPECT_FALSE(dir.exists(".out.txt.lock"));
    remove_stale_lock(out);  // nothing there: nothing happens
}

TEST(OutputLock, LongNamesGetAShortenedLockName) {
    EXPECT_EQ(lock_path_for("dir/out.txt"), "dir/.out.txt.lock");
    const std::string long_name(250, 'r');
    const std::string lock = lock_path_for(long_name);
    EXPECT_EQ(lock.size(), 255u);
    EXPECT_EQ(lock.substr(0, 11), std::string(1, '.').append(10, 'r'));
    EXPECT_NE(lock_path_for(long_name + "s"), lock_path_for(long_name + "t"));
}

}  // namespace
}  // namespace hapshare
