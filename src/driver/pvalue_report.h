#pragma once
// The association test's p-values on the console and at the end of the output
// file.
#include <cstdio>
#include <string>

#include "numeric/index_arrays.h"

namespace hapshare {

// What follows the haplotype report in the output file:
// "\n\nThe pvalues of the tests\n\n", then one "%dth marker  %f\n" line per
// marker and "Overall     %f\n".
std::string pvalue_file_block(ranged_view<const double> marker_pvalue, int marker_count, double overall_pvalue);

// The same lines on the console after "\n\nThe pvalues of the test\n".
void print_pvalue_block(std::FILE* console, ranged_view<const double> marker_pvalue, int marker_count,
                        double overall_pvalue);

}  // namespace hapshare
