#pragma once
// Everything a plot is drawn from, gathered from the run's files and checked
// to belong together.
#include <optional>
#include <string>
#include <vector>

#include "driver/run_parameters.h"
#include "plot/marker_table.h"
#include "plot/pvalue_table.h"
#include "plot/result_file.h"

namespace hapshare::plot {

struct plot_sources {
    std::string parameters_path;  // the run's `parameters`
    std::string results_path;     // empty: the output file named on line 5, beside `parameters`
    std::string markers_path;     // empty: positions from `parameters`, markers named by number
    std::string haplotypes_path;  // empty: the output file's report; else a table such as mergerare.txt
    std::string table_path;       // empty: the results table beside the output file, when it is there
};

struct plot_inputs {
    std::string results_path;
    std::string markers_path;
    std::string haplotypes_path;       // where results.haplotypes come from
    int replicate_count = 0;           // R: the smallest p-value a marker can reach is 1/(2R)
    bool merged = false;               // the test ran on merged haplotypes (mergerare.txt)
    std::vector<marker_info> markers;  // marker i at [i - 1]
    run_results results;
    std::optional<pvalue_table> table;  // both tails; none for a run that wrote no table
};

// Reads and checks; any fault ends the run with one line naming the file.
plot_inputs load_plot_inputs(const plot_sources& sources);

// The checks that tie an output file to its parameters: the marker count, the
// allele codes of the haplotypes and the replicate count (every p-value is a
// multiple of 1/(2R), to the six decimals printed).
void check_results_fit_parameters(const run_results& results, const std::string& results_path,
                                  const run_parameters& params, const std::string& parameters_path);
// The first two of those checks, for a haplotype table without p-values.
void check_table_fits_parameters(const run_results& table, const std::string& table_path, const run_parameters& params,
                                 const std::string& parameters_path);

// A markers file must list the run's markers at the run's positions, and name
// every allele the haplotypes carry when it names alleles at all.
void check_markers_fit(const std::vector<marker_info>& listed, const std::string& markers_path,
                       const std::vector<marker_info>& from_parameters, const std::string& parameters_path,
                       const run_results& results, const std::string& results_path);

}  // namespace hapshare::plot
