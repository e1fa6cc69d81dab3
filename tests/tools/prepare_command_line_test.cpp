// hapshare-prepare's command line: help, usage errors, and the options that
// end up in `parameters`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::temp_dir;
using testing::copy_fixture;
using testing::run_prepare_in;

TEST(PrepareCommandLine, HelpNamesTheInputsAndEndsWell) {
    temp_dir dir;
    const auto r = run_prepare_in(dir.path(), {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"Usage: hapshare-prepare", "--file PREFIX", "--bfile PREFIX", "--vcf FILE", "--fam FILE",
                             "--pheno-name", "--region", "--markers", "--replicates", "--segment-length", "--no-centre",
                             "--merge", "--cutoff", "--no-test", "-o,--out DIR"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// Usage errors are CLI11's: a message on standard error and status 2.
TEST(PrepareCommandLine, UsageErrorsEndWithStatusTwo) {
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
    };
    for (const auto& args : cases) {
        temp_dir dir;
        const auto r = run_prepare_in(dir.path(), args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST(PrepareCommandLine, ValuesHapshareCannotRunWithAreRejected) {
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
    for (const auto& c : cases) {
        temp_dir dir;
        copy_fixture(dir, "trio.ped");
        copy_fixture(dir, "trio.map");
        std::vector<std::string> args = {"--file", "trio", "--out", "run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_prepare_in(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_FALSE(dir.exists("run"));
    }
    temp_dir dir;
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
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[3 - 1], "1");
    EXPECT_EQ(lines[5 - 1], "fam.txt report.txt");
    EXPECT_EQ(lines[7 - 1], "1");
    EXPECT_EQ(lines[15 - 1], "50");
    EXPECT_EQ(lines[20 - 1], "2");
    EXPECT_EQ(lines[22 - 1], "1");
    EXPECT_EQ(lines[24 - 1], "0.01");
    EXPECT_TRUE(dir.exists("run/fam.txt"));
    EXPECT_NE(r.out.find("to run (parameters, fam.txt, alleles.tsv, families.tsv, prepare.log)\n"), std::string::npos);
}

}  // namespace
}  // namespace hapshare::prepare
