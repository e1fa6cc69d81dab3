// Every program, out of memory (an address-space limit, ulimit -v, below
// what its input needs), ends with its allocation message and status 1, not
// with an uncaught exception, and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_shell;
using testing::temp_dir;

// AddressSanitizer reserves more address space than any such limit allows.
bool address_space_is_reserved() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// 1500 persons (500 trios) at 2000 markers: a 12 MB PLINK text fileset, and
// the same as a hapshare run.
void write_wide_families(const temp_dir& dir) {
    constexpr int markers = 2000, trios = 500;
    std::string map, ped, pedigree = "header\n";
    for (int j = 0; j < markers; ++j) map.append("1 rs").append(std::to_string(j)).append(" 0 ").append(std::to_string(1000 + j)).append("\n");
    std::string plink_alleles, codes;
    for (int j = 0; j < markers; ++j) plink_alleles += " A C", codes += " 0 1";
    for (int f = 0; f < trios; ++f) {
        const std::string id = std::string(1, 'F').append(std::to_string(f));
        ped += id + " f 0 0 1 -9" + plink_alleles + "\n" + id + " m 0 0 2 -9" + plink_alleles + "\n" + id +
               " c f m 1 1.5" + plink_alleles + "\n";
        for (int p = 0; p < 3; ++p) pedigree.append(std::to_string(f + 1)).append(" 0 0 0 1.5").append(codes).append("\n");
    }
    dir.write("wide.map", map);
    dir.write("wide.ped", ped);
    dir.write("families.txt", pedigree);
    std::string positions, alleles;
    for (int j = 0; j < markers; ++j) positions += std::to_string(1000 + j) + " ", alleles += "2 ";
    dir.write("parameters", "run\nmode\n2\nfiles\nfamilies.txt results.txt\ntrait\n0\nmarkers\n" +
                                std::to_string(markers) + "\npositions\n" + positions + "\nalleles\n" + alleles +
                                "\nreplicates\n10\npersons\n" + std::to_string(3 * trios) +
                                "\nsegment\nlength\n4\nmerge\n0\n");
}

TEST(OutOfMemory, EveryProgramEndsWithItsAllocationMessage) {
    if (address_space_is_reserved()) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
    temp_dir dir;
    write_wide_families(dir);
    const auto before = testing::snapshot(dir.path());
    const std::string limit = "ulimit -v 80000; ";
    // The fileset's 12 MB of text and 12 MB of genotypes do not fit beside the
    // program in 40 MB of address space.
    const auto prepare =
        run_shell(dir.path(), "ulimit -v 40000; '" + std::string(HAPSHARE_PREPARE_BINARY) + "' --file wide --out run </dev/null");
    EXPECT_EQ(prepare.status, 1);
    EXPECT_EQ(prepare.err, "hapshare-prepare: out of memory (an allocation failed)\n");
    EXPECT_EQ(prepare.out, "");

    const auto simulate = run_shell(dir.path(), limit + "'" + HAPSHARE_SIMULATE_BINARY +
                                                    "' --out sim --families 2000000 --markers 100 </dev/null");
    EXPECT_EQ(simulate.status, 1);
    EXPECT_EQ(simulate.err, "hapshare-simulate: out of memory (an allocation failed)\n");

    const auto analysis = run_shell(dir.path(), "ulimit -v 40000; '" + std::string(HAPSHARE_BINARY) + "' </dev/null");
    EXPECT_EQ(analysis.status, 1);
    EXPECT_EQ(analysis.out, "");
    EXPECT_EQ(analysis.err.rfind("Numerical Recipes run-time error...\nallocation failure", 0), 0u) << analysis.err;
    EXPECT_TRUE(analysis.err.ends_with("\n...now exiting to system...\n")) << analysis.err;
    EXPECT_EQ(testing::snapshot(dir.path()), before) << "nothing is written";
}

}  // namespace
}  // namespace hapshare
