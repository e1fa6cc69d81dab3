// What hapshare-prepare writes is what the other programs take: hapshare's
// parameters and pedigree readers read both fixtures' run directories without
// complaint and find the families, traits and codes, and hapshare-plot reads
// alleles.tsv as its marker table with the original alleles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/read_input.h"
#include "plot/marker_table.h"
#include "test_support.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::in_directory;
using hapshare::testing::temp_dir;
using testing::copy_fixture;
using testing::run_prepare_in;

struct read_back {
    run_parameters params;
    family_store store;
};

void read_run(const std::filesystem::path& run_dir, read_back& r) {
    in_directory(run_dir, [&] {
        read_parameters("parameters", r.params);
        read_pedigree(r.params, r.store);
        run_paths paths;
        resolve_run_paths(r.params, ".", paths);
        check_outputs_spare_inputs(r.params, paths);
    });
}

TEST(PrepareAccepted, HapshareReadsThePlinkRun) {
    temp_dir dir;
    copy_fixture(dir, "trio.ped");
    copy_fixture(dir, "trio.map");
    ASSERT_EQ(run_prepare_in(dir.path(), {"--file", "trio", "--out", "run", "--merge", "--cutoff", "0.02"}).status,
              0);
    read_back r;
    read_run(dir.path() / "run", r);
    const run_parameters& p = r.params;
    EXPECT_EQ(p.analysis_mode, 2);
    EXPECT_EQ(p.data_file, "pedigree.txt");
    EXPECT_EQ(p.output_file, "results.txt");
    EXPECT_EQ(p.trait_mode, 0);
    ASSERT_EQ(p.marker_count, 4);
    EXPECT_EQ(p.position[1], 0.01);
    EXPECT_EQ(p.position[4], 0.07);
    EXPECT_EQ(p.allele_count[4], 1);
    EXPECT_EQ(p.replicate_count, 1000);
    EXPECT_EQ(p.person_count, 11);
    EXPECT_EQ(p.segment_length, 4);
    EXPECT_EQ(p.merge_switch, 1);
    EXPECT_EQ(p.rare_cutoff, 0.02);
    const family_store& s = r.store;
    ASSERT_EQ(s.family_count, 3);
    EXPECT_EQ(s.child_count[1], 2);
    EXPECT_EQ(s.child_count[2], 1);
    EXPECT_EQ(s.child_count[3], 2);
    EXPECT_EQ(s.trait[1][2], 3.25);
    EXPECT_EQ(s.trait[3][2], -1.5);
    EXPECT_EQ(s.mother_a[2][4], -1);  // g2 untyped at rs4
    EXPECT_EQ(s.father_b[3][1], 0);   // p1 as a father: A/A at rs1
}

TEST(PrepareAccepted, HapshareReadsTheVcfRun) {
    temp_dir dir;
    copy_fixture(dir, "family.vcf");
    copy_fixture(dir, "family.fam");
    ASSERT_EQ(run_prepare_in(dir.path(), {"--vcf", "family.vcf", "--fam", "family.fam", "--out", "run", "--region",
                                          "chr2", "--no-test", "--no-centre"})
                  .status,
              0);
    read_back r;
    read_run(dir.path() / "run", r);
    EXPECT_EQ(r.params.analysis_mode, 1);
    EXPECT_EQ(r.params.trait_mode, 1);
    ASSERT_EQ(r.params.marker_count, 3);
    EXPECT_EQ(r.params.allele_count[2], 2);  // T, carried only by a sample outside the .fam, gets no code
    EXPECT_EQ(r.params.allele_count[3], 4);
    const family_store& s = r.store;
    ASSERT_EQ(s.family_count, 2);
    EXPECT_EQ(s.child_count[2], 1);
    EXPECT_EQ(s.child_a[2][1][3], -1);  // wc: 2|. at rsC, C the rarest of its four alleles
    EXPECT_EQ(s.child_b[2][1][3], 3);
    EXPECT_EQ(s.trait[2][1], 2);

    const auto markers = plot::parse_marker_file("alleles.tsv", dir.read("run/alleles.tsv"));
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[1].name, "chr2:800");
    EXPECT_EQ(markers[1].position_bp, 800);
    EXPECT_EQ(markers[2].allele_name, (std::vector<std::string>{"A", "G", "T", "C"}));  // 4, 2, 2, 1 copies
}

}  // namespace
}  // namespace hapshare::prepare
