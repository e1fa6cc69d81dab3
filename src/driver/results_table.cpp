#include "driver/results_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/output_file.h"

namespace hapshare {

std::string results_table_path(const std::string& output_file) {
    std::filesystem::path table = std::filesystem::path(output_file).replace_extension(results_table_extension);
    // An output file's name can be as long as a name can be; the table's,
    // longer by its extension, is then shortened so that it can be written.
    table.replace_filename(name_that_fits(table.filename().string(), std::strlen(results_table_extension)));
    return table.string();
}

double two_sided_pvalue(double upper, double lower) { return std::min(1.0, 2 * std::min(upper, lower)); }

std::string pvalue_text(double p) {
    char text[320];  // room for any double
    std::snprintf(text, sizeof text, "%f", p);
    return text;
}

std::string pvalue_fields(double upper, double lower, double two_sided) {
    std::string text;
    for (const double p : {upper, lower, two_sided}) text.append("\t").append(pvalue_text(p));
    return text;
}

std::string statistic_text(double statistic) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", statistic);
    return text;
}

namespace {

// The p-value fields that end a row of the table, and its newline.
std::string row_end(double upper, double lower) {
    return pvalue_fields(upper, lower, two_sided_pvalue(upper, lower)) + "\n";
}

}  // namespace

std::string results_table_text(const run_parameters& params, ranged_view<const double> upper_pvalue,
                               double overall_upper, const lower_tail& lower) {
    std::string text = std::string(results_table_header) + "\n";
    for (int i = 1; i <= params.marker_count; ++i) {
        text += std::to_string(i) + "\t" + params.position_text[static_cast<std::size_t>(i - 1)] + "\t" +
                statistic_text(lower.statistic[i]) + row_end(upper_pvalue[i], lower.marker_pvalue[i]);
    }
    return text + "overall\t\t" + row_end(overall_upper, lower.overall_pvalue);
}

}  // namespace hapshare
