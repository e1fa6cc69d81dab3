#pragma once
// The association test's p-values on the console and at the end of the output
// file.
#include <string>

#include "numeric/index_arrays.h"

namespace hapshare {

// Opens `output_file` for appending (the haplotype report is already there),
// then prints "\n\nThe pvalues of the test\n" on the console and appends
// "\n\nThe pvalues of the tests\n\n", then one "%dth marker  %f\n" line per
// marker and "Overall     %f\n", on the console and then in the file. A file
// that cannot be opened or written ends the run with status 1.
void write_pvalue_report(const std::string& output_file, ranged_view<const double> marker_pvalue, int marker_count,
                         double overall_pvalue);

}  // namespace hapshare
