// One answer however the data are written: the same families as a PLINK
// text fileset, a binary one, a VCF with REF either way (samples named by IID
// or by FID_IID), a bgzipped VCF and a BCF, each with persons, families,
// siblings and markers in its own order, each genotype's alleles either way
// round and the traits spelled differently, give byte-identical run
// directories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tools/prepare_filesets.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::temp_dir;
using testing::run_files;
using testing::run_prepare_in;

TEST(PrepareRepresentation, EverySpellingOfTheDataGivesOneRunDirectory) {
    int with_splits = 0, with_errors = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const testing::generated_fileset data = testing::generate_fileset(seed, 24, 9, 4);
        temp_dir dir;
        std::vector<std::vector<std::string>> runs;
        unsigned copy = 100 * seed;
        const auto spelled = [&] { return testing::random_spelling(data, ++copy); };
        auto how = spelled();
        testing::write_plink_text(dir, "text", data, how);
        runs.push_back({"--file", "text"});
        how = spelled();
        testing::write_plink_binary(dir, "binary", data, how);
        runs.push_back({"--bfile", "binary"});
        for (const bool ref_second : {false, true}) {
            how = spelled();
            for (char& flip : how.second_allele_first) flip = ref_second;  // REF the first, then the second letter
            const std::string name = ref_second ? "ref2" : "ref1";
            testing::write_vcf(dir, name, data, how, ref_second);
            runs.push_back({"--vcf", name + ".vcf", "--fam", name + ".fam", "--vcf-ids", ref_second ? "fid_iid" : "iid"});
        }
        ASSERT_TRUE(testing::rewrite_vcf(dir.path() / "ref1.vcf", dir.path() / "ref1.bcf", "wb"));
        ASSERT_TRUE(testing::rewrite_vcf(dir.path() / "ref2.vcf", dir.path() / "ref2.vcf.gz", "wz"));
        runs.push_back({"--vcf", "ref1.bcf", "--fam", "ref1.fam"});
        runs.push_back({"--vcf", "ref2.vcf.gz", "--fam", "ref2.fam", "--vcf-ids", "fid_iid"});

        std::string first;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            std::vector<std::string> args = runs[k];
            const std::string out = "run" + std::to_string(k);
            args.insert(args.end(), {"--out", out});
            const auto r = run_prepare_in(dir.path(), args);
            ASSERT_EQ(r.status, 0) << args[1] << ": " << r.out << r.err;
            const std::string files = run_files(dir.path() / out);
            if (k == 0) {
                first = files;
                with_splits += r.out.find("\nsplit family") != std::string::npos;
                with_errors += r.out.find("Mendelian error") != std::string::npos;
            } else {
                ASSERT_EQ(files, first) << "seed " << seed << ": " << args[0] << " " << args[1];
            }
        }
    }
    // The data are not too easy: families were split and Mendelian errors set untyped.
    EXPECT_EQ(with_splits, 6);
    EXPECT_GE(with_errors, 4);
}

}  // namespace
}  // namespace hapshare::prepare
