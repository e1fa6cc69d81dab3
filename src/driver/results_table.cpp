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

namespace {

std::string pvalue_fields(double upper, double lower) {
    char text[96];
    std::snprintf(text, sizeof text, "\t%f\t%f\t%f\n", upper, lower, two_sided_pvalue(upper, lower));
    return text;
}

}  // namespace

std::string results_table_text(const run_parameters& params, ranged_view<const double> upper_pvalue,
                               double overall_upper, const lower_tail& lower) {
    std::string text = std::string(results_table_header) + "\n";
    for (int i = 1; i <= params.marker_count; ++i) {
        char statistic[40];
        std::snprintf(statistic, sizeof statistic, "%.17g", lower.statistic[i]);
        text += std::to_string(i) + "\t" + params.position_text[static_cast<std::size_t>(i - 1)] + "\t" + statistic +
                pvalue_fields(upper_pvalue[i], lower.marker_pvalue[i]);
    }
    return text + "overall\t\t" + pvalue_fields(overall_upper, lower.overall_pvalue);
}

}  // namespace hapshare
