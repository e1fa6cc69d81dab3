#include "driver/pvalue_report.h"

#include <cstdio>

#include "numeric/run_stop.h"

namespace hapshare {

namespace {

// Every marker number takes "th" (1th, 2th, 3th, ...): one fixed line layout
// for every marker.
void print_pvalues(std::FILE* stream, ranged_view<const double> marker_pvalue, int marker_count,
                   double overall_pvalue) {
    for (int i = 1; i <= marker_count; ++i) std::fprintf(stream, "%dth marker  %f\n", i, marker_pvalue[i]);
    std::fprintf(stream, "Overall     %f\n", overall_pvalue);
}

}  // namespace

void write_pvalue_report(const std::string& output_file, ranged_view<const double> marker_pvalue, int marker_count,
                         double overall_pvalue) {
    std::FILE* file = std::fopen(output_file.c_str(), "a");
    if (file == nullptr) stop_run("can't open the file " + output_file + " for appending the p-values\n", 1);
    std::printf("\n\nThe pvalues of the test\n");
    std::fprintf(file, "\n\nThe pvalues of the tests\n\n");
    print_pvalues(stdout, marker_pvalue, marker_count, overall_pvalue);
    print_pvalues(file, marker_pvalue, marker_count, overall_pvalue);
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written)
        stop_run("can't write the p-values to the file " + output_file + "\n", 1);
}

}  // namespace hapshare
