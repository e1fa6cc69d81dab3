// hapshare-prepare's pedigree checks, on one-marker .ped files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tools/prepare_filesets.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::temp_dir;
using testing::run_prepare_in;

testing::prepare_result prepare_ped(const temp_dir& dir, const std::string& ped,
                                    const std::vector<std::string>& options = {}) {
    dir.write("x.map", "1 m1 0 100\n");
    dir.write("x.ped", ped);
    std::vector<std::string> args = {"--file", "x", "--out", "run"};
    args.insert(args.end(), options.begin(), options.end());
    return run_prepare_in(dir.path(), args);
}

// Half siblings (f with m1 and with m2), listed in no useful order, with
// another FID's family between them: one family per couple, in the order of
// FID, father and mother; children by IID; each family written father,
// mother, children. f is written twice. The father's half-typed genotype
// keeps its typed allele. A (11 copies) is code 0, G (3) code 1.
TEST(PreparePedigree, HalfSiblingsAreSplitPerCoupleAndOrdered) {
    temp_dir dir;
    const auto r = prepare_ped(dir,
                               "H c2 f m2 2 2.0 A G\n"
                               "K kf 0 0 1 -9 A A\n"
                               "K km 0 0 2 -9 A A\n"
                               "K kc kf km 1 5 A A\n"
                               "H f 0 0 1 -9 A 0\n"
                               "H c1 f m1 1 1.0 A A\n"
                               "H m1 0 0 2 -9 A A\n"
                               "H c3 f m1 2 3.0 A A\n"
                               "H m2 0 0 2 -9 G G\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "read 9 persons from x.ped and 1 marker from x.map\n"
              "split family H into 2 nuclear families, one per couple: f x m1, f x m2\n"
              "wrote 1 person in more than one family (a parent of two couples, or a child of one and a parent of "
              "another): H/f\n"
              "wrote 3 families, 4 children and 1 marker to run (parameters, pedigree.txt, alleles.tsv, "
              "families.tsv, prepare.log)\n");
    EXPECT_EQ(dir.read("run/pedigree.txt"),
              "family person father mother trait, then two allele codes per marker (letters in alleles.tsv)\n"
              "1 1 0 0 nan -1 0\n"
              "1 2 0 0 nan 0 0\n"
              "1 3 1 2 1 0 0\n"
              "1 4 1 2 3 0 0\n"
              "2 5 0 0 nan -1 0\n"
              "2 6 0 0 nan 1 1\n"
              "2 7 5 6 2 0 1\n"
              "3 8 0 0 nan 0 0\n"
              "3 9 0 0 nan 0 0\n"
              "3 10 8 9 5 0 0\n");
    EXPECT_EQ(dir.read("run/families.tsv"),
              "family\tfid\tfather\tmother\tchildren\n"
              "1\tH\tf\tm1\tc1 c3\n"
              "2\tH\tf\tm2\tc2\n"
              "3\tK\tkf\tkm\tkc\n");
}

TEST(PreparePedigree, ChildrenWhoAllShareOnePhenotypeAreNoted) {
    temp_dir dir;
    const auto r = prepare_ped(dir,
                               "X f 0 0 1 0 A A\nX m 0 0 2 0 A G\nX c1 f m 1 0 A A\nX c2 f m 1 0 A G\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nevery written child has the phenotype 0: the association test needs traits that vary "
                         "(is the phenotype in another file? see --pheno)\n"),
              std::string::npos)
        << r.out;
}

// A child with a parent missing from the file (removed by quality control,
// or given as 0) is dropped with a note naming it and why, and a parent of the
// wrong sex is written with a warning; the run goes on. The mother coded male
// is named once for her two children.
TEST(PreparePedigree, MissingParentsAndWrongSexesAreNotedAndTheRunGoesOn) {
    temp_dir dir;
    const auto r = prepare_ped(dir,
                               "X f 0 0 2 -9 A A\n"
                               "X m 0 0 1 -9 A G\n"
                               "X c1 f m 1 1 A A\n"
                               "X c2 f m 1 2 A G\n"
                               "X c3 f gone 1 3 A A\n"
                               "X c4 0 m 1 4 A A\n"
                               "Y c5 y1 y2 1 5 A A\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "read 7 persons from x.ped and 1 marker from x.map\n"
              "dropped 3 children without both parents in the file (--strict refuses them): X/c3 (mother gone not in "
              "the file), X/c4 (no father given), Y/c5 (father y1 not in the file, mother y2 not in the file)\n"
              "warning: the father X/f of child c1 is coded female (sex 2 on x.ped line 1); written as the father\n"
              "warning: the mother X/m of child c1 is coded male (sex 1 on x.ped line 2); written as the mother\n"
              "left out 3 persons in no written family (neither a parent nor a child with a phenotype): X/c3, X/c4, "
              "Y/c5\n"
              "wrote 1 family, 2 children and 1 marker to run (parameters, pedigree.txt, alleles.tsv, families.tsv, "
              "prepare.log)\n");
    EXPECT_EQ(dir.read("run/families.tsv"), "family\tfid\tfather\tmother\tchildren\n1\tX\tf\tm\tc1 c2\n");
}

// The console lists the first ten Mendelian errors, prepare.log all of them.
TEST(PreparePedigree, EveryMendelianErrorIsInTheLog) {
    const testing::generated_fileset data = testing::generate_fileset(8, 30, 10, 60);
    temp_dir dir;
    auto how = testing::random_spelling(data, 9);
    testing::write_plink_text(dir, "x", data, how);
    const auto r = run_prepare_in(dir.path(), {"--file", "x", "--out", "run"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto count = [](const std::string& text, const std::string& word) {
        std::size_t n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    const std::string log = dir.read("run/prepare.log");
    const std::size_t errors = count(log, "\n  Mendelian error in family ");
    ASSERT_GT(errors, 10u);
    EXPECT_EQ(count(r.out, "\n  Mendelian error in family "), 10u);
    EXPECT_NE(r.out.find("\n  and " + std::to_string(errors - 10) + " more, listed in run/prepare.log\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(log.find(" at " + std::to_string(errors) + " Mendelian errors "), std::string::npos);
}

// Every rejection names the file, the line and the family, and nothing is
// written. `strict` runs with --strict, which keeps the refusals of a child
// without both parents in the file and of a parent of the wrong sex.
TEST(PreparePedigree, FaultyPedigreesAreRejected) {
    const struct {
        bool strict;
        std::string ped;
        std::string message;
    } cases[] = {
        {true, "X f 0 0 1 -9 A A\nX c f m 1 1 A A\n",
         "x.ped line 2: family X: the mother m of child c is not in the file; a child needs both parents in the "
         "file\n"},
        {true, "X f 0 0 1 -9 A A\nY m 0 0 2 -9 A A\nX c f m 1 1 A A\n",  // parents are looked up within the FID
         "x.ped line 3: family X: the mother m of child c is not in the file; a child needs both parents in the "
         "file\n"},
        {true, "X f 0 0 1 -9 A A\nX c f 0 1 1 A A\n",
         "x.ped line 2: family X: child c has only one parent in the file (father f, mother 0); a child needs both "
         "parents\n"},
        {true, "X f 0 0 2 -9 A A\nX m 0 0 2 -9 A A\nX c f m 1 1 A A\n",
         "x.ped line 3: family X: the father f of child c is female (sex 2 on line 1)\n"},
        {true, "X f 0 0 1 -9 A A\nX m 0 0 1 -9 A A\nX c f m 1 1 A A\n",
         "x.ped line 3: family X: the mother m of child c is male (sex 1 on line 2)\n"},
        {false, "X f 0 0 1 -9 A A\nX c f m 1 1 A A\n",  // its only child dropped: nothing left
         "hapshare-prepare: no family is left to write: a family needs a father, a mother and a child with a "
         "phenotype\n"},
        {false, "X f 0 0 1 -9 A A\nX m 0 0 2 -9 A A\nX f 0 0 1 -9 A A\n",
         "x.ped line 3: family X: person f is listed twice (first on line 1)\n"},
        {false, "X p 0 0 0 -9 A A\nX m 0 0 2 -9 A A\nX q 0 0 0 -9 A A\nX c1 p m 1 1 A A\nX c2 q p 1 1 A A\n",
         "x.ped line 5: family X: person p is a father in one couple and a mother in another\n"},
        {false, "X c c m 1 1 A A\nX m 0 0 2 -9 A A\n", "x.ped line 1: family X: child c is its own father\n"},
        {false, "X f 0 0 1 -9 A A\nX c f f 1 1 A A\n",
         "x.ped line 2: family X: child c has f as both father and mother\n"},
        {false, "X f 0 0 1 -9 A A\nX m 0 0 2 -9 A A\n",
         "hapshare-prepare: no family is left to write: a family needs a father, a mother and a child with a "
         "phenotype\n"},
        {false, "X f 0 0 1 -9 A\n",
         "x.ped line 1: expected 8 columns (6 pedigree columns and 2 x 1 alleles for the markers of x.map), found "
         "7\n"},
        {false, "X f 0 0 1 -9 A A\nX m 0 0 2 -9 A A\nX c f m 1 1,5 A A\n",
         "x.ped line 3: the phenotype of c (family X) is not a finite number: \"1,5\" (write -9 or NA for a missing "
         "value)\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        const auto r = prepare_ped(dir, c.ped, c.strict ? std::vector<std::string>{"--strict"} : std::vector<std::string>{});
        EXPECT_EQ(r.status, 1) << c.ped;
        EXPECT_EQ(r.out, c.message);
        EXPECT_FALSE(dir.exists("run"));
    }
}

}  // namespace
}  // namespace hapshare::prepare
