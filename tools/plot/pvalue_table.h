#pragma once
// The results table hapshare writes beside its output file: per marker the
// statistic and both tails of the test with the two-sided value, and the same
// three p-values for the whole region. The plot reads it only after checking
// that it belongs to the run it draws.
#include <string>
#include <vector>

#include "driver/run_parameters.h"
#include "plot/result_file.h"

namespace hapshare::plot {

struct tail_pvalues {
    double upper = 0;      // replicates above the observed statistic (the output file's p-value)
    double lower = 0;      // replicates below it
    double two_sided = 0;  // min(1, 2 * min(upper, lower))
};

struct pvalue_table {
    std::vector<double> statistic;     // observed statistic of marker i at [i - 1]
    std::vector<tail_pvalues> marker;  // marker i at [i - 1]
    tail_pvalues overall;              // the lower tail from the minimum over markers: not 1 - upper
};

// Parses `text` as the table `path` of the run with `params` (read from
// `parameters_path`) whose output file `results_path` gave `results`. A fault in the table, or a table written by
// another run, ends the run with one line naming the table and its line.
pvalue_table parse_pvalue_table(const std::string& path, const std::string& text, const run_parameters& params,
                                const std::string& parameters_path, const run_results& results,
                                const std::string& results_path);

// Reads the file and parses it; a file that cannot be read ends the run.
pvalue_table read_pvalue_table(const std::string& path, const run_parameters& params,
                               const std::string& parameters_path, const run_results& results,
                               const std::string& results_path);

}  // namespace hapshare::plot
