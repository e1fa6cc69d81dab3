#pragma once
// The association test's p-values on the console and at the end of the output
// file.
#include <string>

#include "numeric/index_arrays.h"

namespace hapshare {

// Appends "\n\nThe pvalues of the tests\n\n" to `output_file` (which holds the
// haplotype report already), then one "%dth marker  %f\n" line per marker and
// "Overall     %f\n"; then prints the same lines on the console after
// "\n\nThe pvalues of the test\n". A file that cannot be read back or
// rewritten ends the run with status 1 before anything is printed.
void write_pvalue_report(const std::string& output_file, ranged_view<const double> marker_pvalue, int marker_count,
                         double overall_pvalue);

// The two halves of write_pvalue_report, for a run that writes another file
// between them: the block appended to the file, then the console lines.
void append_pvalue_block(const std::string& output_file, ranged_view<const double> marker_pvalue, int marker_count,
                         double overall_pvalue);
void print_pvalue_block(ranged_view<const double> marker_pvalue, int marker_count, double overall_pvalue);

}  // namespace hapshare
