#include "driver/pvalue_report.h"

#include <gtest/gtest.h>


#include "numeric/run_stop.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::temp_dir;

TEST(PvalueReport, ConsoleBlockAndAppendedFileBlock) {
    temp_dir dir;
    dir.write("out.txt", "haplotype report\n");
    dvector p(1, 3);
    p[1] = 0.125;
    p[2] = 0.48;
    p[3] = 1;
    ::testing::internal::CaptureStdout();
    write_pvalue_report((dir.path() / "out.txt").string(), p, 3, 0.09);
    const std::string console = ::testing::internal::GetCapturedStdout();
    const std::string lines =
        "1th marker  0.125000\n"
        "2th marker  0.480000\n"
        "3th marker  1.000000\n"
        "Overall     0.090000\n";
    EXPECT_EQ(console, "\n\nThe pvalues of the test\n" + lines);
    EXPECT_EQ(dir.read("out.txt"), "haplotype report\n\n\nThe pvalues of the tests\n\n" + lines);
}

TEST(PvalueReport, MissingOutputFileStopsBeforeAnythingIsPrinted) {
    temp_dir dir;
    const std::string missing = (dir.path() / "out.txt").string();
    dvector p(1, 1);
    p[1] = 0.5;
    ::testing::internal::CaptureStdout();
    try {
        write_pvalue_report(missing, p, 1, 0.5);
        ADD_FAILURE() << "no stop";
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.text, "can't open the file " + missing + " for appending the p-values\n");
        EXPECT_EQ(stop.status, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(dir.exists("out.txt"));
}

}  // namespace
}  // namespace hapshare
