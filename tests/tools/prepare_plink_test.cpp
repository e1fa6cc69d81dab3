// hapshare-prepare on PLINK filesets. The fixture trio.ped/.map holds a
// family listed child first (FA, with a child without phenotype), a
// three-generation FID (FB: g1 x g2 with child p1, who has children with p2),
// a lone person (FC), a family whose only child has no phenotype (FD), the
// markers out of position order, and a marker (rs5) typed only in the lone
// person.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::temp_dir;
using testing::copy_fixture;
using testing::run_files;
using testing::run_prepare_in;

const char* const trio_report =
    "read 15 persons from trio.ped and 5 markers from trio.map\n"
    "split family FB into 2 nuclear families, one per couple: g1 x g2, p1 x p2\n"
    "dropped 2 children without a phenotype (-9 or NA): FA/c2, FD/d3\n"
    "dropped 1 family left without a child with a phenotype: FD (d1 x d2)\n"
    "left out 5 persons in no written family (neither a parent nor a child with a phenotype): FA/c2, FC/s1, "
    "FD/d1, FD/d2, FD/d3\n"
    "wrote 1 person in more than one family (a parent of two couples, or a child of one and a parent of "
    "another): FB/p1\n"
    "put the markers in position order (the input lists them out of order)\n"
    "dropped 1 marker at which no written person is typed: rs5\n"
    "wrote 3 families, 5 children and 4 markers to run (parameters, pedigree.txt, alleles.tsv, families.tsv, "
    "prepare.log)\n";

const char* const trio_parameters =
    "hapshare parameters, written by hapshare-prepare\n"
    "analysis mode (2 runs the association test)\n"
    "2\n"
    "pedigree file and output file\n"
    "pedigree.txt results.txt\n"
    "trait mode (0 centres the children's traits)\n"
    "0\n"
    "number of markers\n"
    "4\n"
    "marker positions (base pairs)\n"
    "1000 2500 4000 7000\n"
    "number of alleles of each marker\n"
    "2 2 2 1\n"
    "number of permutation replicates\n"
    "1000\n"
    "number of person lines in the pedigree file\n"
    "11\n"
    "segment length for the haplotype reconstruction\n"
    "(markers per segment)\n"
    "4\n"
    "merge rare haplotypes (1 merges)\n"
    "0\n"
    "frequency cut-off for rare haplotypes\n"
    "0.05\n";

// Codes by descending count over the 11 written lines: rs1 A=0 (13) G=1 (9),
// rs2 1=0 2=1, rs3 C=0 T=1, rs4 T=0; pairs smaller code first; traits in
// their shortest text (1.0 is 1).
const char* const trio_pedigree =
    "family person father mother trait, then two allele codes per marker (letters in alleles.tsv)\n"
    "1 1 0 0 nan 0 0 0 0 0 1 0 0\n"      // f1 (trait -9)
    "1 2 0 0 1 1 1 1 1 0 0 0 0\n"        // m1
    "1 3 1 2 2.5 0 1 0 1 0 0 0 0\n"      // c1
    "1 4 1 2 3.25 0 1 0 1 0 1 0 0\n"     // c3 (rs3 written "T C")
    "2 5 0 0 0.5 0 1 0 0 0 0 0 0\n"      // g1
    "2 6 0 0 nan 0 0 0 1 0 0 -1 -1\n"    // g2 (trait NA, rs4 untyped)
    "2 7 5 6 1.5 0 0 0 0 0 0 0 0\n"      // p1 as a child
    "3 8 0 0 1.5 0 0 0 0 0 0 0 0\n"      // p1 as a father
    "3 9 0 0 nan 1 1 1 1 0 1 0 0\n"      // p2
    "3 10 8 9 4 0 1 0 1 0 1 0 0\n"       // k1
    "3 11 8 9 -1.5 0 1 0 1 0 0 0 0\n";   // k2

const char* const trio_alleles =
    "id\tposition\tcode\tallele\tchromosome\n"
    "rs1\t1000\t0\tA\t1\n"
    "rs1\t1000\t1\tG\t1\n"
    "rs2\t2500\t0\t1\t1\n"
    "rs2\t2500\t1\t2\t1\n"
    "rs3\t4000\t0\tC\t1\n"
    "rs3\t4000\t1\tT\t1\n"
    "rs4\t7000\t0\tT\t1\n";

const char* const trio_families =
    "family\tfid\tfather\tmother\tchildren\n"
    "1\tFA\tf1\tm1\tc1 c3\n"
    "2\tFB\tg1\tg2\tp1\n"
    "3\tFB\tp1\tp2\tk1 k2\n";

void copy_trio(const temp_dir& dir) {
    copy_fixture(dir, "trio.ped");
    copy_fixture(dir, "trio.map");
}

TEST(PreparePlink, TextFilesetGivesTheHandCheckedFiles) {
    temp_dir dir;
    copy_trio(dir);
    const auto r = run_prepare_in(dir.path(), {"--file", "trio", "--out", "run"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, trio_report);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("run/parameters"), trio_parameters);
    EXPECT_EQ(dir.read("run/pedigree.txt"), trio_pedigree);
    EXPECT_EQ(dir.read("run/alleles.tsv"), trio_alleles);
    EXPECT_EQ(dir.read("run/families.tsv"), trio_families);
}

// The trio fixture as a binary fileset. The .bim gives A1/A2 in an order
// unlike the letters' (G/A, T/C, ...), and rs4's A1 is PLINK's "0" (no
// second allele). Each marker's block: 2 bits per person, the first person in
// the lowest bits, 00 A1/A1, 01 untyped, 10 A1/A2, 11 A2/A2; 15 persons fill
// 4 bytes, the last two bits padding.
const char* const trio_bim =
    "1\trs1\t0\t1000\tG\tA\n"
    "1\trs3\t0\t4000\tT\tC\n"
    "1\trs2\t0\t2500\t1\t2\n"
    "1\trs4\t0\t7000\t0\tT\n"
    "1\trs5\t0\t9000\tC\tA\n";

const std::vector<unsigned char> trio_bed = {
    0x6c, 0x1b, 0x01,        // magic, SNP-major
    0x2e, 0xfa, 0xe8, 0x2c,  // rs1: c1 het, f1 A/A, c2 het, m1 G/G | ...
    0xeb, 0xfe, 0xfa, 0x23,  // rs3
    0xe2, 0x22, 0x2b, 0x23,  // rs2
    0xff, 0xdf, 0xff, 0x3f,  // rs4: all T/T but g2 (person 7) untyped
    0x55, 0x55, 0x95, 0x15,  // rs5: all untyped but s1 (person 12) A/C
};

// The first six columns of trio.ped.
std::string fam_of_trio() {
    const std::string ped = hapshare::testing::read_file(std::filesystem::path(HAPSHARE_SOURCE_DIR) /
                                                         "tests/tools/fixtures/trio.ped");
    std::string fam;
    std::size_t at = 0;
    while (at < ped.size()) {
        const std::size_t end = ped.find('\n', at);
        std::string line = ped.substr(at, end - at);
        std::size_t cut = 0;
        for (int column = 0; column < 6; ++column) {
            cut = line.find_first_not_of(' ', cut);
            cut = line.find(' ', cut);
        }
        fam += line.substr(0, cut) + "\n";
        at = end + 1;
    }
    return fam;
}

void write_binary_trio(const temp_dir& dir, const std::vector<unsigned char>& bed) {
    dir.write("trio.bim", trio_bim);
    dir.write("trio.fam", fam_of_trio());
    dir.write("trio.bed", std::string(bed.begin(), bed.end()));
}

TEST(PreparePlink, BinaryFilesetGivesTheSameFilesAsTheText) {
    temp_dir dir;
    copy_trio(dir);
    write_binary_trio(dir, trio_bed);
    const auto text = run_prepare_in(dir.path(), {"--file", "trio", "--out", "text"});
    const auto binary = run_prepare_in(dir.path(), {"--bfile", "trio", "--out", "binary"});
    ASSERT_EQ(binary.status, 0) << binary.out;
    EXPECT_EQ(run_files(dir.path() / "binary"), run_files(dir.path() / "text"));
    EXPECT_EQ(binary.out.substr(0, binary.out.find('\n')),
              "read 15 persons from trio.fam and 5 markers from trio.bim and trio.bed");
    std::string expected = testing::without_first_line(text.out);
    expected.replace(expected.find("to text"), 7, "to binary");
    EXPECT_EQ(testing::without_first_line(binary.out), expected);
}

TEST(PreparePlink, BedFilesThatDoNotFitAreRejected) {
    std::vector<unsigned char> wrong_magic = trio_bed, individual_major = trio_bed, short_file = trio_bed;
    wrong_magic[1] = 0x1c;
    individual_major[2] = 0x00;
    short_file.pop_back();
    const struct {
        std::vector<unsigned char> bytes;
        std::string message;
    } cases[] = {
        {wrong_magic, "trio.bed: not a PLINK .bed file (it does not start with the bytes 0x6c 0x1b)\n"},
        {individual_major,
         "trio.bed: an individual-major .bed file; rewrite it SNP-major with plink --bfile PREFIX --make-bed\n"},
        {short_file,
         "trio.bed: holds 22 bytes, but 5 markers of the .bim and 4 bytes each for the persons of the .fam "
         "need 23\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        write_binary_trio(dir, c.bytes);
        const auto r = run_prepare_in(dir.path(), {"--bfile", "trio", "--out", "run"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_FALSE(dir.exists("run"));
    }
}

// The line of `parameters` with the positions, and the report lines about
// markers, for a selection of the trio's markers.
TEST(PreparePlink, RegionAndMarkerListSelectMarkers) {
    const struct {
        std::vector<std::string> args;
        std::string positions;
        std::vector<std::string> notes;
    } cases[] = {
        {{"--region", "1:2000-8000"}, "2500 4000 7000", {"dropped 2 markers outside the region 1:2000-8000"}},
        {{"--region", "chr1:1,000-2,500"}, "1000 2500", {"dropped 3 markers outside the region chr1:1,000-2,500"}},
        {{"--region", "chr1"}, "1000 2500 4000 7000", {"dropped 1 marker at which no written person is typed: rs5"}},
        {{"--markers", "list.txt"},
         "1000 7000",
         {"dropped 3 markers not in the marker list list.txt",
          "found no marker for 1 id of the marker list list.txt: rs9"}},
        {{"--markers", "list.txt", "--region", "1:1-5000"},
         "1000",
         {"dropped 2 markers outside the region 1:1-5000", "dropped 2 markers not in the marker list list.txt"}},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        copy_trio(dir);
        dir.write("list.txt", "rs4\nrs1 the first one\n\nrs9\n");
        std::vector<std::string> args = {"--file", "trio", "--out", "run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_prepare_in(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string parameters = dir.read("run/parameters");
        EXPECT_NE(parameters.find("(base pairs)\n" + c.positions + "\n"), std::string::npos) << c.args[1];
        for (const std::string& note : c.notes) EXPECT_NE(r.out.find(note + "\n"), std::string::npos) << note;
    }
}

TEST(PreparePlink, SelectionsThatLeaveNothingOrCannotBeReadAreRejected) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--region", "1:5-2"},
         "hapshare-prepare: --region \"1:5-2\" is not CHR or CHR:FROM-TO (base pairs, FROM at most TO)\n"},
        {{"--region", "1:5"},
         "hapshare-prepare: --region \"1:5\" is not CHR or CHR:FROM-TO (base pairs, FROM at most TO)\n"},
        {{"--region", "2"},
         "hapshare-prepare: no marker is left to write: of the 5 markers read, 5 lie outside the region 2\n"},
        {{"--markers", "empty.txt"}, "empty.txt: the marker list holds no marker id\n"},
        {{"--markers", "absent.txt"}, "can't open the file absent.txt for reading\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        copy_trio(dir);
        dir.write("empty.txt", "\n\n");
        std::vector<std::string> args = {"--file", "trio", "--out", "run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_prepare_in(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_FALSE(dir.exists("run"));
    }
}

// The phenotype file replaces the sixth column for everybody: persons without
// a line have none (m1's 1.0 is not used), -9 and nan are missing, and FD's
// child now has one.
TEST(PreparePlink, PhenotypeFileColumnByName) {
    temp_dir dir;
    copy_trio(dir);
    dir.write("pheno.txt",
              "FID IID height weight\n"
              "FA c1 1.70 55\n"
              "FA c2 1.60 NA\n"
              "FA c3 1.65 -9\n"
              "FB p1 1.80 70\n"
              "FB k1 1.50 40.5\n"
              "FB k2 1.40 nan\n"
              "FD d3 1.2 12\n"
              "XX zz 1 1\n");
    const auto r = run_prepare_in(dir.path(), {"--file", "trio", "--out", "run", "--pheno", "pheno.txt",
                                               "--pheno-name", "weight"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n8 persons have no line in pheno.txt: phenotype missing\n"
                         "ignored 1 line of pheno.txt for persons not in the pedigree\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\ndropped 3 children without a phenotype (-9 or NA): FA/c2, FA/c3, FB/k2\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("run/families.tsv"),
              "family\tfid\tfather\tmother\tchildren\n"
              "1\tFA\tf1\tm1\tc1\n"
              "2\tFB\tg1\tg2\tp1\n"
              "3\tFB\tp1\tp2\tk1\n"
              "4\tFD\td1\td2\td3\n");
    std::string traits;
    const std::string pedigree = dir.read("run/pedigree.txt");
    for (std::size_t at = pedigree.find('\n') + 1; at < pedigree.size(); at = pedigree.find('\n', at) + 1) {
        std::size_t begin = at;
        for (int column = 0; column < 4; ++column) begin = pedigree.find(' ', begin) + 1;
        traits += pedigree.substr(begin, pedigree.find(' ', begin) - begin) + " ";
    }
    EXPECT_EQ(traits, "nan nan 55 nan nan 70 70 nan 40.5 nan nan 12 ");
}

TEST(PreparePlink, PhenotypeFileFaults) {
    const struct {
        std::string file;
        std::vector<std::string> name;
        std::string message;
    } cases[] = {
        {"FID IID height\nFA c1 1\n", {"--pheno-name", "bmi"},
         "pheno.txt line 1: no phenotype column named \"bmi\" (the header names: height)\n"},
        {"FA c1 1\n", {"--pheno-name", "bmi"},
         "pheno.txt line 1: --pheno-name needs a header line naming the columns (FID IID bmi ...), but the first "
         "line is data\n"},
        {"FA c1 1\nFA c3 2 3\n", {}, "pheno.txt line 2: expected 3 columns (FID, IID and the phenotypes), found 4\n"},
        {"FA c1 1\nFA c1 2\n", {}, "pheno.txt line 2: a second line for c1 (family FA; the first is line 1)\n"},
        {"FA c1 tall\n", {},
         "pheno.txt line 1: the phenotype of c1 (family FA) is not a finite number: \"tall\" (write -9 or NA for a "
         "missing value)\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        copy_trio(dir);
        dir.write("pheno.txt", c.file);
        std::vector<std::string> args = {"--file", "trio", "--out", "run", "--pheno", "pheno.txt"};
        args.insert(args.end(), c.name.begin(), c.name.end());
        const auto r = run_prepare_in(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
    }
}

}  // namespace
}  // namespace hapshare::prepare
