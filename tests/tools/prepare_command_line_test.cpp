// hapshare-prepare's command line: help, usage errors, and the options that
// end up in `parameters`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/version.h"
#include "test_support.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::temp_dir;
using testing::copy_fixture;
using testing::run_prepare_in;

// Help is answered in an empty directory, with no input option and no --out, so it must be handled
// before the checks on required options. The words are looked for one by one as substrings of
// standard output, which leaves the wording and layout around them free to change.
TEST(PrepareCommandLine, HelpNamesTheInputsAndEndsWell) {
    temp_dir dir;
    const auto r = run_prepare_in(dir.path(), {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"Usage: hapshare-prepare", "--file PREFIX", "--bfile PREFIX", "--vcf FILE", "--fam FILE",
                             "--pheno-name", "--region", "--markers", "--replicates", "--segment-length", "--no-centre",
                             "--merge", "--cutoff", "--no-test", "-o,--out DIR"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The whole output is compared, so --version prints this one line and nothing more on standard
// output. The number comes from program_version, so a new version needs no edit here.
TEST(PrepareCommandLine, VersionIsTheProjectsOne) {
    temp_dir dir;
    const auto r = run_prepare_in(dir.path(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "hapshare-prepare " + std::string(program_version) + "\n");
}

// Usage errors are CLI11's: a message on standard error and status 2.
TEST(PrepareCommandLine, UsageErrorsEndWithStatusTwo) {
    // The lists break rules the parser itself checks: no input set, two input sets, --vcf without
    // --fam, --cutoff without --merge, a word where a number belongs. None of the files they name
    // exists in the directory, and a missing input ends with status 1, so status 2 shows that the
    // parser stopped before opening one.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--out", "run"},
        {"--file", "x"},
        {"--file", "x", "--bfile", "x", "--out", "run"},
        {"--vcf", "x.vcf", "--out", "run"},
        {"--fam", "x.fam", "--file", "x", "--out", "run"},
        {"--file", "x", "--out", "run", "--cutoff", "0.1"},
        {"--file", "x", "--out", "run", "--pheno-name", "h"},
        {"--file", "x", "--out", "run", "--replicates", "many"},
        {"--file", "x", "--out", "run", "--bogus"},
        {"--file", "x", "--out", "run", "--mendel-errors", "ignore"},
        {"--file", "x", "--out", "run", "--vcf-ids", "iid"},  // --vcf-ids needs --vcf
    };
    for (const auto& args : cases) {
        temp_dir dir;
        const auto r = run_prepare_in(dir.path(), args);
        // The first case has no arguments, and back() may not be called on an empty vector, hence
        // the fixed label for it.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

// These values parse correctly, so it is the program's own checks that turn them down: status 1
// instead of 2, and the message on standard output instead of standard error.
TEST(PrepareCommandLine, ValuesHapshareCannotRunWithAreRejected) {
    // args holds just what is added to the base command line. The last row gives no
    // --pedigree-file: it collides because pedigree.txt is that option's default.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--replicates", "0"}, "hapshare-prepare: --replicates must be at least 1, found 0\n"},
        {{"--segment-length", "-2"}, "hapshare-prepare: --segment-length must be at least 1, found -2\n"},
        {{"--merge", "--cutoff", "1"}, "hapshare-prepare: --cutoff must lie between 0 and 1 (exclusive)\n"},
        {{"--pedigree-file", "parameters"},
         "hapshare-prepare: --pedigree-file must not be parameters, a file of the run directory\n"},
        {{"--output-file", "alleles.tsv"},
         "hapshare-prepare: --output-file must not be alleles.tsv, a file of the run directory\n"},
        {{"--pedigree-file", "data/ped.txt"},
         "hapshare-prepare: --pedigree-file \"data/ped.txt\" must be a plain file name (no blanks, no directories): "
         "it is written in the run directory\n"},
        {{"--output-file", "pedigree.txt"}, "hapshare-prepare: --pedigree-file and --output-file must differ\n"},
    };
    // Both trio files are present each time, so a missing input cannot be what stops the run.
    for (const auto& c : cases) {
        temp_dir dir;
        copy_fixture(dir, "trio.ped");
        copy_fixture(dir, "trio.map");
        std::vector<std::string> args = {"--file", "trio", "--out", "run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_prepare_in(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        // The refusal comes before the output directory is made, so a mistyped value leaves
        // nothing to clean up.
        EXPECT_FALSE(dir.exists("run"));
    }
    temp_dir dir;
    // Neither absent.map nor absent.ped exists, and the expected message names the .map, so that
    // one must be tried first.
    const auto r = run_prepare_in(dir.path(), {"--file", "absent", "--out", "run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "can't open the file absent.map for reading\n");
}

TEST(PrepareCommandLine, OptionsReachTheirParameterLines) {
    temp_dir dir;
    copy_fixture(dir, "trio.ped");
    copy_fixture(dir, "trio.map");
    const auto r = run_prepare_in(dir.path(), {"--file", "trio", "-o", "run", "--replicates", "50", "--segment-length",
                                               "2", "--no-centre", "--merge", "--cutoff", "0.01", "--no-test",
                                               "--pedigree-file", "fam.txt", "--output-file", "report.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines;
    const std::string text = dir.read("run/parameters");
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        lines.push_back(text.substr(at, text.find('\n', at) - at));
    // ASSERT ends the test on a wrong count, because the indexes below go up to 23 and would read
    // past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[3 - 1], "1");
    EXPECT_EQ(lines[5 - 1], "fam.txt report.txt");
    EXPECT_EQ(lines[7 - 1], "1");
    EXPECT_EQ(lines[15 - 1], "50");
    EXPECT_EQ(lines[20 - 1], "2");
    EXPECT_EQ(lines[22 - 1], "1");
    EXPECT_EQ(lines[24 - 1], "0.01");
    EXPECT_TRUE(dir.exists("run/fam.txt"));
    // The pedigree file is listed under its chosen name. report.txt is absent from the list
    // because hapshare, not prepare, writes that file.
    EXPECT_NE(r.out.find("to run (parameters, fam.txt, alleles.tsv, families.tsv, prepare.log)\n"), std::string::npos);
}

// prepare.log holds the version, the command line, the working directory,
// the whole report and the files written. A directory holding only such files
// is written again; one holding anything else is refused unless --force is
// given, and what is not prepare's is never touched.
TEST(PrepareCommandLine, RunDirectoryHoldsOnlyWhatPrepareWrote) {
    temp_dir dir;
    copy_fixture(dir, "trio.ped");
    copy_fixture(dir, "trio.map");
    const auto first = run_prepare_in(dir.path(), {"--file", "trio", "--out", "run"});
    ASSERT_EQ(first.status, 0) << first.out;
    // The log is compared whole: what the run printed must stand in it unchanged, between the
    // heading lines and the last line that names the files.
    EXPECT_EQ(dir.read("run/prepare.log"), "hapshare-prepare " + std::string(program_version) +
                                               "\ncommand: hapshare-prepare --file trio --out run\n"
                                               "working directory: " +
                                               dir.path().string() + "\n" + first.out +
                                               "files: prepare.log parameters pedigree.txt alleles.tsv families.tsv\n");
    // The name is a dot, the target file's name and a six-character ending. Such a leftover must
    // not count as a foreign file, or a stopped run would block the next one without --force.
    dir.write("run/.parameters.a1B2c3", "");  // left by a run that was stopped
    // This run uses another pedigree name, so pedigree.txt from the first run stays behind. The
    // files line keeps that name and adds fam.txt at its end, so both remain on record as
    // prepare's own.
    const auto again = run_prepare_in(dir.path(), {"--file", "trio", "--out", "run", "--pedigree-file", "fam.txt"});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(dir.read("run/prepare.log").find("\nfiles: prepare.log parameters pedigree.txt alleles.tsv "
                                               "families.tsv fam.txt\n"),
              std::string::npos);
    const std::string parameters = dir.read("run/parameters");

    // results.txt is the default name of hapshare's report, so a directory in which hapshare has
    // already run is refused too.
    dir.write("run/results.txt", "hapshare's report\n");
    const std::string refusal =
        "hapshare-prepare: the directory run holds 1 file hapshare-prepare did not write (results.txt); choose a "
        "new directory with --out, or give --force to write there anyway\n";
    // --replicates 7 would alter the parameters file, so finding the text saved above shows that
    // the refusal came before that file was written.
    const auto refused = run_prepare_in(dir.path(), {"--file", "trio", "--out", "run", "--replicates", "7"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, refusal);
    EXPECT_EQ(dir.read("run/parameters"), parameters);

    const auto forced = run_prepare_in(dir.path(), {"--file", "trio", "--out", "run", "--replicates", "7", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.out;
    EXPECT_NE(forced.out.find("\nwrote into run, which also holds 1 file hapshare-prepare did not write (--force): "
                              "results.txt\n"),
              std::string::npos)
        << forced.out;
    EXPECT_NE(dir.read("run/parameters").find("replicates\n7\n"), std::string::npos);
    EXPECT_EQ(dir.read("run/results.txt"), "hapshare's report\n");

    // A run directory written by hand, and one with a directory inside.
    std::filesystem::create_directories(dir.path() / "hand");
    // The file has the name and text of a real one, but no prepare.log in the directory lists it,
    // so it counts as foreign. In nested, the subdirectory sub is counted in the same way, as 1
    // file.
    dir.write("hand/parameters", parameters);
    std::filesystem::create_directories(dir.path() / "nested/sub");
    for (const std::string out : {"hand", "nested"}) {
        const auto r = run_prepare_in(dir.path(), {"--file", "trio", "--out", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "hapshare-prepare: the directory " + out + " holds 1 file hapshare-prepare did not write (" +
                             (out == "hand" ? "parameters" : "sub") +
                             "); choose a new directory with --out, or give --force to write there anyway\n");
    }
}

}  // namespace
}  // namespace hapshare::prepare
