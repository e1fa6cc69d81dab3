#include "driver/pvalue_report.h"

#include <cstdio>

#include "io/output_file.h"

namespace hapshare {

namespace {

// Every marker number takes "th" (1th, 2th, 3th, ...): one fixed line layout
// for every marker.
std::string pvalue_lines(ranged_view<const double> marker_pvalue, int marker_count, double overall_pvalue) {
    std::string text;
    char line[64];
    for (int i = 1; i <= marker_count; ++i) {
        std::snprintf(line, sizeof line, "%dth marker  %f\n", i, marker_pvalue[i]);
        text += line;
    }
    std::snprintf(line, sizeof line, "Overall     %f\n", overall_pvalue);
    return text + line;
}

}  // namespace

void append_pvalue_block(const std::string& output_file, ranged_view<const double> marker_pvalue, int marker_count,
                         double overall_pvalue) {
    append_to_file(output_file,
                   "\n\nThe pvalues of the tests\n\n" + pvalue_lines(marker_pvalue, marker_count, overall_pvalue));
}

void print_pvalue_block(ranged_view<const double> marker_pvalue, int marker_count, double overall_pvalue) {
    std::fputs(("\n\nThe pvalues of the test\n" + pvalue_lines(marker_pvalue, marker_count, overall_pvalue)).c_str(),
               stdout);
}

void write_pvalue_report(const std::string& output_file, ranged_view<const double> marker_pvalue, int marker_count,
                         double overall_pvalue) {
    // The file first: if it cannot take the block, the run stops before the
    // console shows p-values that were not saved.
    append_pvalue_block(output_file, marker_pvalue, marker_count, overall_pvalue);
    print_pvalue_block(marker_pvalue, marker_count, overall_pvalue);
}

}  // namespace hapshare
