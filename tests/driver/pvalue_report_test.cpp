/*
 * Pins the exact text of the p-value table, both as printed to a console stream and as returned
 * for the report file.
 */
#include "driver/pvalue_report.h"

#include <gtest/gtest.h>

#include "io/memory_text.h"

namespace hapshare {
namespace {

TEST(PvalueReport, ConsoleBlockAndFileBlock) {
    dvector p(1, 3);
    p[1] = 0.125;
    p[2] = 0.48;
    p[3] = 1;
    const std::string lines =
        "1th marker  0.125000\n"
        "2th marker  0.480000\n"
        "3th marker  1.000000\n"
        "Overall     0.090000\n";
    EXPECT_EQ(printed_text([&](std::FILE* console) { print_pvalue_block(console, p, 3, 0.09); }),
              "\n\nThe pvalues of the test\n" + lines);
    // Unlike the console's, this heading says "tests" and has a blank line under it; the rows are
    // identical.
    EXPECT_EQ(pvalue_file_block(p, 3, 0.09), "\n\nThe pvalues of the tests\n\n" + lines);
}

}  // namespace
}  // namespace hapshare
