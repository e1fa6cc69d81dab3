// hapshare-prepare on a VCF with a .fam. The fixture family.vcf lists its
// samples in another order than family.fam, holds a sample without a .fam
// person ("extra") and misses one .fam person (wm); its records: a biallelic
// one with an untyped (./.) and a half-typed (./1) call, a multi-allelic one
// without id whose ALT T only "extra" carries, a four-allele one with phased
// calls, a lone "." and a half-typed 2|., and one on another chromosome.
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

}  // namespace
}  // namespace hapshare::prepare
