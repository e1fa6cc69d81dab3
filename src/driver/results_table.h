#pragma once
// The results table: the test's statistics and both tails of its p-values, one
// tab-separated row per marker and one for the whole region, for reading into
// other programs. The report's p-value block holds only the upper tail.
#include <string>
#include <string_view>

#include "driver/run_parameters.h"
#include "numeric/index_arrays.h"
#include "sharing/permutation_test.h"

namespace hapshare {

// Beside the output file, its extension replaced: results.txt gives
// results.pvalues.tsv, and a name without one gets the suffix appended. A
// name that would pass 255 bytes is shortened, keeping its start, a hash of
// the whole and the extension.
std::string results_table_path(const std::string& output_file);

inline constexpr const char* results_table_extension = ".pvalues.tsv";

// The header row, without its newline; readers of the table match it.
inline constexpr std::string_view results_table_header = "marker\tposition\tstatistic\tp_upper\tp_lower\tp_two_sided";

// min(1, 2 * min(upper, lower)): the tail that lies further out, doubled.
double two_sided_pvalue(double upper, double lower);

// A p-value as the program prints it: "%f", six decimals.
std::string pvalue_text(double p);
// A row's three p-value fields, each a tab and "%f": "\t0.015000\t0.985000\t0.030000".
std::string pvalue_fields(double upper, double lower, double two_sided);
// A statistic as the table prints it: "%.17g", which reads back as the same double.
std::string statistic_text(double statistic);

// The header "marker position statistic p_upper p_lower p_two_sided", then
// marker i's row: i, its position as written in `parameters`, the observed
// statistic ("%.17g", so it reads back as the same double) and the p-values
// ("%f", as the report prints them); then "overall" with empty position and
// statistic. Fields are separated by tabs.
std::string results_table_text(const run_parameters& params, ranged_view<const double> upper_pvalue,
                               double overall_upper, const lower_tail& lower);

}  // namespace hapshare
