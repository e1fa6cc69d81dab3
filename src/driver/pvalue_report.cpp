/*
 * Formats the per-marker p-values and the overall one once, in a shared helper, and puts a
 * different heading on each use: one function returns the block as a string, the other writes it
 * to the stream it is given.
 */
#include "driver/pvalue_report.h"

namespace hapshare {

namespace {

// Every marker number takes "th" (1th, 2th, 3th, ...): one fixed line layout
// for every marker.
std::string pvalue_lines(ranged_view<const double> marker_pvalue, int marker_count, double overall_pvalue) {
    std::string text;
    // snprintf cuts a line at 63 characters; a ten-digit marker number with a p-value of at most 1
    // stays far below that.
    char line[64];
    for (int i = 1; i <= marker_count; ++i) {
        std::snprintf(line, sizeof line, "%dth marker  %f\n", i, marker_pvalue[i]);
        text += line;
    }
    std::snprintf(line, sizeof line, "Overall     %f\n", overall_pvalue);
    return text + line;
}

}  // namespace

std::string pvalue_file_block(ranged_view<const double> marker_pvalue, int marker_count, double overall_pvalue) {
    return "\n\nThe pvalues of the tests\n\n" + pvalue_lines(marker_pvalue, marker_count, overall_pvalue);
}

void print_pvalue_block(std::FILE* console, ranged_view<const double> marker_pvalue, int marker_count,
                        double overall_pvalue) {
    std::fputs(("\n\nThe pvalues of the test\n" + pvalue_lines(marker_pvalue, marker_count, overall_pvalue)).c_str(),
               console);
}

}  // namespace hapshare
