#include "driver/results_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_program;
using testing::temp_dir;

TEST(ResultsTable, NamedAfterTheOutputFile) {
    struct row {
        const char* output_file;
        const char* table;
    };
    const std::vector<row> rows = {
        {"results.txt", "results.pvalues.tsv"},
        {"results", "results.pvalues.tsv"},           // no extension: the suffix appended
        {"run.1.out", "run.1.pvalues.tsv"},           // only the last extension replaced
        {"out.d/results", "out.d/results.pvalues.tsv"},  // a directory's dot is no extension
        {".hidden", ".hidden.pvalues.tsv"},
        {"/tmp/x/results.txt", "/tmp/x/results.pvalues.tsv"},
    };
    for (const row& r : rows) EXPECT_EQ(results_table_path(r.output_file), r.table) << r.output_file;
}

TEST(ResultsTable, TwoSidedIsTheNearerTailDoubledAtMostOne) {
    EXPECT_EQ(two_sided_pvalue(0.02, 0.98), 0.04);
    EXPECT_EQ(two_sided_pvalue(0.9, 0.0155), 0.031);
    EXPECT_EQ(two_sided_pvalue(0.5, 0.5), 1);
    EXPECT_EQ(two_sided_pvalue(0.7, 0.6), 1);  // overall tails need not add to 1
    EXPECT_EQ(two_sided_pvalue(0, 1), 0);
}

// A whole run with its output file in a subdirectory and without an
// extension: the table lands beside it, positions as written in `parameters`.
TEST(ResultsTable, WrittenBesideTheOutputFileByARun) {
    temp_dir dir;
    std::filesystem::create_directory(dir.path() / "out.d");
    dir.write("parameters",
              "run\nmode\n2\nfiles\nped.txt out.d/results\ntrait\n0\nmarkers\n2\npositions\n+1.5e5 200000\nalleles\n"
              "2 2\nreplicates\n10\npersons\n7\nsegment\nlength\n2\nmerge\n0\n");
    dir.write("ped.txt",
              "fam id fa mo trait alleles\n1 1 0 0 0 0 1 0 1\n1 2 0 0 0 0 0 1 1\n1 3 1 2 1.5 0 0 0 1\n2 4 0 0 0 1 1 0 0\n2 5 0 0 0 0 1 0 1\n"
              "2 6 4 5 2.0 0 1 0 0\n2 7 4 5 -1.0 1 1 0 1\n");
    const auto result = run_program(dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    ASSERT_TRUE(dir.exists("out.d/results.pvalues.tsv"));
    const std::string table = dir.read("out.d/results.pvalues.tsv");
    const std::string header = "marker\tposition\tstatistic\tp_upper\tp_lower\tp_two_sided\n";
    ASSERT_EQ(table.substr(0, header.size()), header);
    EXPECT_EQ(table.substr(header.size(), 9), "1\t+1.5e5\t");
    EXPECT_NE(table.find("\n2\t200000\t"), std::string::npos);
    EXPECT_NE(table.find("\noverall\t\t\t"), std::string::npos);
    // The upper tail is the report's p-value, to the printed digit.
    const std::string report = dir.read("out.d/results");
    const auto at = report.find("1th marker  ");
    ASSERT_NE(at, std::string::npos);
    const std::string marker_1 = report.substr(at + 12, 8);
    EXPECT_NE(table.find("\t" + marker_1 + "\t"), std::string::npos) << table;
}

}  // namespace
}  // namespace hapshare
