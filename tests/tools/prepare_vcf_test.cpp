// hapshare-prepare on a VCF with a .fam. The fixture family.vcf lists its
// samples in another order than family.fam, holds a sample without a .fam
// person ("extra") and misses one .fam person (wm); its records: a biallelic
// one with an untyped (./.) and a half-typed (./1) call, a multi-allelic one
// without id whose ALT T only "extra" carries, a four-allele one with phased
// calls, a lone "." and a half-typed 2|., and one on another chromosome.
#include <gtest/gtest.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include <chrono>
#include <filesystem>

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

void copy_family(const temp_dir& dir) {
    copy_fixture(dir, "family.vcf");
    copy_fixture(dir, "family.fam");
}

const std::vector<std::string> family_args = {"--vcf", "family.vcf", "--fam", "family.fam", "--out",
                                              "run",   "--region", "2:1-1000"};

TEST(PrepareVcf, VcfWithFamGivesTheHandCheckedFiles) {
    temp_dir dir;
    copy_family(dir);
    const auto r = run_prepare_in(dir.path(), family_args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "read 7 persons from family.fam and 4 markers of 7 samples from family.vcf\n"
              "dropped 1 marker outside the region 2:1-1000\n"
              "ignored 1 sample of family.vcf without a person in the .fam\n"
              "wrote 1 person untyped at every marker (no sample in the VCF): V2/wm\n"
              "wrote 2 families, 3 children and 3 markers to run (parameters, pedigree.txt, alleles.tsv, "
              "families.tsv, prepare.log)\n");
    const std::string parameters = dir.read("run/parameters");
    EXPECT_NE(parameters.find("\n3\nmarker positions (base pairs)\n500 800 900\n"
                              "number of alleles of each marker\n2 2 4\n"),
              std::string::npos);
    EXPECT_NE(parameters.find("in the pedigree file\n7\n"), std::string::npos);
    // Codes by descending count over the written lines, ties by the allele's
    // text: rsA G (5) A (4); chr2:800 C (9) G (3), its T carried only by
    // "extra", who is not written; rsC A (4) G (2) T (2) C (1). Pairs smaller
    // first, -1 first.
    EXPECT_EQ(dir.read("run/pedigree.txt"),
              "family person father mother trait, then two allele codes per marker (letters in alleles.tsv)\n"
              "1 1 0 0 nan 0 0 0 1 0 0\n"          // vf: 1/1 0/2 1|1
              "1 2 0 0 nan 1 1 0 0 1 2\n"          // vm: 0/0 0/0 3|0
              "1 3 1 2 0.75 0 1 0 1 0 2\n"         // vc1: 0/1 0/2 1|3
              "1 4 1 2 1.25 -1 0 0 1 0 1\n"        // vc2: ./1 2/0 1|0
              "2 5 0 0 nan -1 -1 0 0 -1 -1\n"      // wf: ./. 0/0 .
              "2 6 0 0 nan -1 -1 -1 -1 -1 -1\n"    // wm: no sample
              "2 7 5 6 2 0 1 0 0 -1 3\n");         // wc: 0/1 0/0 2|.
    EXPECT_EQ(dir.read("run/alleles.tsv"),
              "id\tposition\tcode\tallele\tchromosome\n"
              "rsA\t500\t0\tG\tchr2\n"
              "rsA\t500\t1\tA\tchr2\n"
              "chr2:800\t800\t0\tC\tchr2\n"
              "chr2:800\t800\t1\tG\tchr2\n"
              "rsC\t900\t0\tA\tchr2\n"
              "rsC\t900\t1\tG\tchr2\n"
              "rsC\t900\t2\tT\tchr2\n"
              "rsC\t900\t3\tC\tchr2\n");
    EXPECT_EQ(dir.read("run/families.tsv"),
              "family\tfid\tfather\tmother\tchildren\n"
              "1\tV1\tvf\tvm\tvc1 vc2\n"
              "2\tV2\twf\twm\twc\n");
}

TEST(PrepareVcf, BcfAndBgzippedVcfGiveTheSameFiles) {
    temp_dir dir;
    copy_family(dir);
    ASSERT_EQ(run_prepare_in(dir.path(), family_args).status, 0);
    for (const auto& [name, mode] : {std::pair{"family.bcf", "wb"}, std::pair{"family.vcf.gz", "wz"}}) {
        ASSERT_TRUE(testing::rewrite_vcf(dir.path() / "family.vcf", dir.path() / name, mode));
        std::vector<std::string> args = family_args;
        args[1] = name;
        args[5] = std::string("run-") + name;
        const auto r = run_prepare_in(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(run_files(dir.path() / args[5]), run_files(dir.path() / "run")) << name;
    }
}

TEST(PrepareVcf, MarkersOnTwoChromosomesAreRejected) {
    temp_dir dir;
    copy_family(dir);
    const auto r = run_prepare_in(dir.path(), {"--vcf", "family.vcf", "--fam", "family.fam", "--out", "run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "hapshare-prepare: the markers lie on more than one chromosome (rsD on chr3, rsA on chr2); hapshare "
              "analyses tightly linked markers: choose one stretch with --region\n");
    EXPECT_FALSE(dir.exists("run"));
}

TEST(PrepareVcf, VcfFaultsAreRejected) {
    const std::string header =
        "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
        "##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tvf\tvm\tvc1\n";
    const std::string trio = "V1 vf 0 0 1 -9\nV1 vm 0 0 2 -9\nV1 vc1 vf vm 1 0.75\n";
    const struct {
        std::string vcf, fam, message;
    } cases[] = {
        {header + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1\t0/0\n", trio,
         "x.vcf: marker rs1 (1:10): sample vm has a haploid genotype; hapshare needs two alleles per person\n"},
        {header + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1/1\t0/0/0\t0/0/1\n", trio,
         "x.vcf: marker rs1 has genotypes of ploidy 3; hapshare needs two alleles per person\n"},
        {header + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t0/0\t0/0\n", trio + "V2 vf 0 0 1 -9\n",
         "x.vcf: sample vf matches more than one person of the .fam (IID vf in families V1 and V2); VCF samples are "
         "matched to .fam persons by IID\n"},
        {"no header\n", trio, "x.vcf: not a VCF or BCF file (no readable header)\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        dir.write("x.vcf", c.vcf);
        dir.write("x.fam", c.fam);
        const auto r = run_prepare_in(dir.path(), {"--vcf", "x.vcf", "--fam", "x.fam", "--out", "run"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
        EXPECT_FALSE(dir.exists("run"));
    }
}

// The same trio named FID_IID in the VCF, as plink --recode vcf names
// samples: matched with --vcf-ids fid_iid; without it, nothing matches and
// the message says what would.
TEST(PrepareVcf, SamplesAreMatchedByIidOrByFidIid) {
    const std::string header =
        "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
        "##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    const std::string record = "\n1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t0/0\t0/1\n";
    const std::string trio = "V_1 vf 0 0 1 -9\nV_1 vm 0 0 2 -9\nV_1 vc vf vm 1 0.75\n";
    const struct {
        std::string samples, ids, message;
    } cases[] = {
        {"\tV_1_vf\tV_1_vm\tV_1_vc", "fid_iid", ""},
        {"\tvf\tvm\tvc", "iid", ""},
        {"\tV_1_vf\tV_1_vm\tV_1_vc", "iid",
         "hapshare-prepare: no sample of x.vcf matches a person of x.fam by IID (3 samples, 3 persons); 3 match by "
         "FID_IID: use --vcf-ids fid_iid\n"},
        {"\tvf\tvm\tvc", "fid_iid",
         "hapshare-prepare: no sample of x.vcf matches a person of x.fam by FID_IID (3 samples, 3 persons); 3 match "
         "by IID: use --vcf-ids iid\n"},
        {"\tS1\tS2\tS3", "iid",
         "hapshare-prepare: no sample of x.vcf matches a person of x.fam by IID (3 samples, 3 persons); none matches "
         "by FID_IID either: is x.fam the pedigree of these samples?\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        dir.write("x.vcf", header + c.samples + record);
        dir.write("x.fam", trio);
        const auto r =
            run_prepare_in(dir.path(), {"--vcf", "x.vcf", "--fam", "x.fam", "--vcf-ids", c.ids, "--out", "run"});
        if (c.message.empty()) {
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(dir.read("run/pedigree.txt").substr(dir.read("run/pedigree.txt").find('\n') + 1),
                      "1 1 0 0 nan 0 1\n1 2 0 0 nan 0 0\n1 3 1 2 0.75 0 1\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, c.message);
            EXPECT_FALSE(dir.exists("run"));
        }
    }
    temp_dir dir;  // FID_IID names that two persons share
    dir.write("x.vcf", header + "\tA_B_C\tx\ty" + record);
    dir.write("x.fam", "A_B C 0 0 1 -9\nA B_C 0 0 1 -9\n");
    const auto r = run_prepare_in(dir.path(), {"--vcf", "x.vcf", "--fam", "x.fam", "--vcf-ids", "fid_iid", "--out", "run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "x.vcf: sample A_B_C matches more than one person of the .fam (A_B/C and A/B_C); VCF samples are "
              "matched to .fam persons by FID_IID\n");
}

// A file given as the .fam that is recognisably something else is named as
// such; a .fam with the wrong number of columns is named by line.
TEST(PrepareVcf, FilesThatAreNoFamAreNamed) {
    const std::string rest =
        ", not a .fam; hapshare-prepare needs a PLINK .fam file: one line per person with the six columns FID, IID, "
        "father, mother, sex, phenotype, and no header (plink2 --pfile PREFIX --make-bed writes one beside the .bed)\n";
    const struct {
        std::string name, contents, message;
    } cases[] = {
        {"x.psam", "#IID\tSEX\nvf\t1\n", "x.psam: a PLINK 2 .psam file (a header line names its columns)" + rest},
        {"x.txt", "#FID\tIID\tPAT\tMAT\tSEX\nV1\tvf\t0\t0\t1\n",
         "x.txt: a PLINK 2 .psam file (a header line names its columns)" + rest},
        {"x.txt", "FID IID PAT MAT SEX PHENO1\nV1 vf 0 0 1 -9\n",
         "x.txt: a PLINK 2 .psam file (a header line names its columns)" + rest},
        {"x.txt", "##fileformat=VCFv4.2\n", "x.txt: a VCF file (give it with --vcf)" + rest},
        {"x.bim", "1 rs1 0 10 A G\n", "x.bim: a marker file (.bim: one line per marker)" + rest},
        {"x.ped", "V1 vf 0 0 1 -9 A G\n", "x.ped: a PLINK .ped file (genotypes after the six pedigree columns)" + rest},
        {"x.bed", std::string("\x6c\x1b\x01\x00", 4), "x.bed: a PLINK .bed file (binary genotypes)" + rest},
        {"x.fam", "V1 vf 0 0 1 -9 A G\n",
         "x.fam line 1: expected 6 columns (FID, IID, father, mother, sex, phenotype), found 8 (a .ped file? a .fam "
         "holds only the six pedigree columns)\n"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        copy_fixture(dir, "family.vcf");
        dir.write(c.name, c.contents);
        const auto r = run_prepare_in(dir.path(), {"--vcf", "family.vcf", "--fam", c.name, "--out", "run"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message);
    }
}

// Indexes a bgzipped VCF (.tbi) or a BCF (.csi) the way tabix and bcftools
// index do.
void index_file(const std::filesystem::path& file, bool bcf) {
    const int status = bcf ? bcf_index_build(file.c_str(), 14) : tbx_index_build(file.c_str(), 0, &tbx_conf_vcf);
    ASSERT_EQ(status, 0) << file;
}

// With --region and an index beside the file, only the region's records are
// read, and the files are those of reading the whole file; an index older
// than the file is not trusted.
TEST(PrepareVcf, RegionsAreReadThroughAnIndex) {
    for (const auto& [name, mode, index] : {std::tuple{"family.vcf.gz", "wz", "family.vcf.gz.tbi"},
                                            std::tuple{"family.bcf", "wb", "family.bcf.csi"}}) {
        temp_dir dir;
        copy_family(dir);
        ASSERT_TRUE(testing::rewrite_vcf(dir.path() / "family.vcf", dir.path() / name, mode));
        ASSERT_EQ(run_prepare_in(dir.path(), family_args).status, 0);  // the plain VCF, read whole
        index_file(dir.path() / name, std::string(mode) == "wb");
        std::vector<std::string> args = family_args;
        args[1] = name;
        args[5] = "indexed";
        const auto r = run_prepare_in(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(run_files(dir.path() / "indexed"), run_files(dir.path() / "run")) << name;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  "read 7 persons from family.fam and 3 markers of 7 samples from " + std::string(name) +
                      " (the region 2:1-1000, through " + index + ")");

        args[7] = "chr2:850-2000";  // a region within the chromosome
        args[5] = "part";
        const auto part = run_prepare_in(dir.path(), args);
        ASSERT_EQ(part.status, 0) << part.out;
        EXPECT_NE(dir.read("part/parameters").find("(base pairs)\n900\n"), std::string::npos);

        args[7] = "5";  // a chromosome the index does not know
        args[5] = "none";
        EXPECT_EQ(run_prepare_in(dir.path(), args).out,
                  "hapshare-prepare: no marker is left to write: the index lists no record in the region 5\n");

        // An index older than the file it indexes is ignored.
        std::filesystem::last_write_time(dir.path() / index, std::filesystem::last_write_time(dir.path() / name) -
                                                                 std::chrono::hours(1));
        args[7] = "2:1-1000";
        args[5] = "stale";
        const auto stale = run_prepare_in(dir.path(), args);
        ASSERT_EQ(stale.status, 0) << stale.out;
        EXPECT_NE(stale.out.find("\nignored the index " + std::string(index) + ", which is older than " + name +
                                 ", and read the whole file\n"),
                  std::string::npos)
            << stale.out;
        EXPECT_EQ(run_files(dir.path() / "stale"), run_files(dir.path() / "run"));
    }
}

}  // namespace
}  // namespace hapshare::prepare
