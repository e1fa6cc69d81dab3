// Dirty family data through the real programs: a PLINK fileset with a child
// whose mother was removed, a child with one parent given, a father coded
// female and five Mendelian errors. hapshare-prepare writes a run directory
// and names every case in its report and in prepare.log; hapshare runs there
// to the end.
#include <gtest/gtest.h>

#include <string>

#include "driver/version.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_program;
using testing::temp_dir;

// Markers rs1-rs4, alleles A and G. The Mendelian errors: F2 rs1 (AA x AA ->
// GG), F3 rs2 (GG x AG -> AA: nothing of the father), F4 rs3 and rs4 (AA x
// AA -> AG, -> GG), F5 rs1 (AG x GG -> AA: nothing of the mother).
const char* const dirty_ped =
    "F1 f1 0 0 1 -9 A G A G A A G G\n"
    "F1 m1 0 0 2 -9 A A A G A G G G\n"
    "F1 c1 f1 m1 1 0.5 A G A A A G G G\n"
    "F1 c2 f1 m1 2 -1.25 A A G G A A G G\n"
    "F2 f2 0 0 1 -9 A A A G A G A G\n"
    "F2 m2 0 0 2 -9 A A A A A G A G\n"
    "F2 c3 f2 m2 1 1.5 G G A A A G A G\n"
    "F2 c4 f2 m2 2 0.25 A A A G G G A A\n"
    "F3 f3 0 0 1 -9 A G G G A A A G\n"
    "F3 m3 0 0 2 -9 A G A G A A A A\n"
    "F3 c5 f3 m3 1 -0.75 A A A A A A A G\n"
    "F3 c6 f3 m3 2 2 G G A G A A A A\n"
    "F4 f4 0 0 1 -9 A A A A A A A A\n"
    "F4 m4 0 0 2 -9 A G A A A A A A\n"
    "F4 c7 f4 m4 1 1 A G A A A G A A\n"
    "F4 c8 f4 m4 2 -2 A A A A A A G G\n"
    "F5 f5 0 0 1 -9 A G A A A A G G\n"
    "F5 m5 0 0 2 -9 G G A G A A G G\n"
    "F5 c9 f5 m5 1 0.125 A A A G A A G G\n"
    "F5 c10 f5 m5 2 -0.5 G G A A A A G G\n"
    "F6 f6 0 0 1 -9 A A A A A A A A\n"
    "F6 c11 f6 m6 1 0.75 A A A A A A A A\n"
    "F7 f7 0 0 1 -9 A G A G A G A G\n"
    "F7 m7 0 0 2 -9 A A A A A A A A\n"
    "F7 c13 0 m7 1 1.75 A A A A A A A A\n"
    "F7 c14 f7 m7 2 -1 A G A A A G A A\n"
    "F8 f8 0 0 2 -9 A A A G A A A G\n"
    "F8 m8 0 0 2 -9 A G A A A G A A\n"
    "F8 c15 f8 m8 1 0.5 A G A G A G A G\n"
    "F8 c16 f8 m8 2 1.5 A A A A A A A A\n"
    "F9 f9 0 0 1 -9 G G A G A G A A\n"
    "F9 m9 0 0 2 -9 A G A G A A A G\n"
    "F9 c17 f9 m9 1 -1.5 G G A A A G A G\n"
    "F9 c18 f9 m9 2 0.25 A G G G A A A A\n";

const char* const dirty_map = "1 rs1 0 1000\n1 rs2 0 2000\n1 rs3 0 3000\n1 rs4 0 4000\n";

const char* const dirty_report =
    "read 34 persons from dirty.ped and 4 markers from dirty.map\n"
    "dropped 2 children without both parents in the file (--strict refuses them): F6/c11 (mother m6 not in the "
    "file), F7/c13 (no father given)\n"
    "warning: the father F8/f8 of child c15 is coded female (sex 2 on dirty.ped line 27); written as the father\n"
    "left out 3 persons in no written family (neither a parent nor a child with a phenotype): F6/f6, F6/c11, "
    "F7/c13\n"
    "set 13 genotypes untyped at 5 Mendelian errors (a family whose genotypes at a marker break Mendel's rules) "
    "in 4 families at 4 markers; --mendel-errors stop refuses them instead:\n"
    "  Mendelian error in family F2 (f2 x m2) at rs1 (1:1000): f2 A/A, m2 A/A, c3 G/G, c4 A/A; set untyped: f2, "
    "m2, c3\n"
    "  Mendelian error in family F5 (f5 x m5) at rs1 (1:1000): f5 A/G, m5 G/G, c10 G/G, c9 A/A; set untyped: m5, "
    "c9\n"
    "  Mendelian error in family F3 (f3 x m3) at rs2 (1:2000): f3 G/G, m3 A/G, c5 A/A, c6 A/G; set untyped: f3, "
    "c5\n"
    "  Mendelian error in family F4 (f4 x m4) at rs3 (1:3000): f4 A/A, m4 A/A, c7 A/G, c8 A/A; set untyped: f4, "
    "m4, c7\n"
    "  Mendelian error in family F4 (f4 x m4) at rs4 (1:4000): f4 A/A, m4 A/A, c7 A/A, c8 G/G; set untyped: f4, "
    "m4, c8\n"
    "wrote 8 families, 15 children and 4 markers to run (parameters, pedigree.txt, alleles.tsv, families.tsv, "
    "prepare.log)\n";

TEST(DirtyData, PrepareNamesEveryCaseAndHapshareRunsToTheEnd) {
    temp_dir dir;
    dir.write("dirty.ped", dirty_ped);
    dir.write("dirty.map", dirty_map);
    const auto prepared = run_program(dir.path(), HAPSHARE_PREPARE_BINARY, {"--file", "dirty", "--out", "run"});
    ASSERT_EQ(prepared.status, 0) << prepared.out << prepared.err;
    EXPECT_EQ(prepared.out, dirty_report);
    EXPECT_EQ(prepared.err, "");
    EXPECT_EQ(dir.read("run/prepare.log"),
              "hapshare-prepare " + std::string(program_version) + "\ncommand: " + HAPSHARE_PREPARE_BINARY +
                  " --file dirty --out run\nworking directory: " + dir.path().string() + "\n" + dirty_report +
                  "files: prepare.log parameters pedigree.txt alleles.tsv families.tsv\n");
    // F4's two errors leave its parents untyped at rs3 and rs4 (codes: A 0, G 1).
    const std::string pedigree = dir.read("run/pedigree.txt");
    EXPECT_NE(pedigree.find("\n4 13 0 0 nan 0 0 0 0 -1 -1 -1 -1\n4 14 0 0 nan 0 1 0 0 -1 -1 -1 -1\n"),
              std::string::npos)
        << pedigree;

    const auto run = run_program(dir.path() / "run");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\nOverall     "), std::string::npos) << run.out;
    EXPECT_NE(dir.read("run/results.txt").find("The pvalues of the tests"), std::string::npos);

    // --mendel-errors stop refuses the input at the first error and writes nothing.
    const auto stopped =
        run_program(dir.path(), HAPSHARE_PREPARE_BINARY, {"--file", "dirty", "--out", "stop", "--mendel-errors", "stop"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out,
              "hapshare-prepare: Mendelian error in family F2 (f2 x m2) at rs1 (1:1000): f2 A/A, m2 A/A, c3 G/G, c4 "
              "A/A (5 Mendelian errors in all; --mendel-errors stop refuses them, the default sets the offending "
              "genotypes untyped)\n");
    EXPECT_FALSE(dir.exists("stop"));
}

}  // namespace
}  // namespace hapshare
