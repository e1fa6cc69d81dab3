/*
 * Gathers the files of one run into a plot_inputs and stops with a message as soon as two of them
 * contradict each other. The parameters come first: they supply the default output path and the
 * analysis mode, and the other files are held against them. The output file is checked next, then
 * the p-value table, a separate haplotype table and a markers file, each step relying on what the
 * earlier ones established. The check functions return nothing: coming back from one means the
 * files agreed, and later code indexes arrays on that ground.
 */
#include "plot/plot_inputs.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "driver/read_input.h"
#include "driver/results_table.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "plot/number_text.h"

namespace hapshare::plot {

namespace {

// Lines of the `parameters` layout that the checks name.
constexpr int marker_count_line = 9;
// Quoted only inside the message of check_markers_fit; the error itself points at a line of the
// markers file.
constexpr int position_line = 11;
constexpr int allele_count_line = 13;
constexpr int replicate_line = 15;

// Callers have no return after it and go on as if the tested condition holds, so this must never
// come back.
[[noreturn]] void mismatch(const std::string& parameters_path, int line, const std::string& what) {
    input_error(parameters_path, line, what + ": these parameters do not belong to that output file");
}

// p was printed with six decimals, so p * 2R lies within R * 1e-6 of a whole
// number; once that margin reaches a quarter the test tells nothing.
bool fits_replicates(double p, int replicates) {
    // With R = 1000 the margin is about 0.001: p = 0.0125 gives 25 and passes, while p = 0.012345
    // gives 24.69 and fails. The added 1e-9 absorbs floating-point error in the product.
    const double margin = replicates * 1e-6 + 1e-9;
    // Reached from R = 250000 on. No number lies further than 0.5 from a whole one, so a margin of
    // 0.25 would already let half of all values through.
    if (margin >= 0.25) return true;
    const double halves = p * 2.0 * replicates;
    return std::fabs(halves - std::round(halves)) <= margin;
}

}  // namespace

void check_table_fits_parameters(const run_results& table, const std::string& table_path, const run_parameters& params,
                                 const std::string& parameters_path) {
    const int m = table.marker_count;
    // Must come before the loops, which use m to index both the haplotype's alleles and the
    // parameters' allele counts.
    if (params.marker_count != m)
        mismatch(parameters_path, marker_count_line,
                 "marker_count is " + std::to_string(params.marker_count) + ", but " + table_path + " holds " +
                     std::to_string(m) + " markers");
    for (const report_haplotype& haplotype : table.haplotypes)
        for (int j = 1; j <= m; ++j) {
            // Haplotype alleles are stored from 0, the parameter arrays from 1. Codes start at 0,
            // so a marker with 2 alleles accepts code 1 and stops the run at code 2.
            const int code = haplotype.allele[static_cast<std::size_t>(j - 1)];
            if (code >= params.allele_count[j])
                mismatch(parameters_path, allele_count_line,
                         "marker " + std::to_string(j) + " has " + std::to_string(params.allele_count[j]) +
                             " alleles, but haplotype " + std::to_string(haplotype.number) + " in " + table_path +
                             " carries allele code " + std::to_string(code) + " there");
        }
}

void check_results_fit_parameters(const run_results& results, const std::string& results_path,
                                  const run_parameters& params, const std::string& parameters_path) {
    check_table_fits_parameters(results, results_path, params, parameters_path);
    const int m = results.marker_count;
    const int r = params.replicate_count;
    // With R = 0 the product p * 2R would be 0 for any p and fits_replicates would accept it, so
    // this case needs its own test. The plot also divides by 2R later.
    if (r < 1)
        mismatch(parameters_path, replicate_line, "replicate_count is " + std::to_string(r) + ", but the test ran");
    // Runs one step past the last marker: i == m stands for the overall p-value, which must obey
    // the same rule.
    for (int i = 0; i <= m; ++i) {
        const double p = i < m ? results.marker_pvalue[static_cast<std::size_t>(i)] : results.overall_pvalue;
        if (!fits_replicates(p, r))
            mismatch(
                parameters_path, replicate_line,
                "replicate_count is " + std::to_string(r) + ", but " +
                    (i < m ? "the p-value of marker " + std::to_string(i + 1) : std::string("the overall p-value")) +
                    " in " + results_path + " (" + six_decimals(p) + ") is no multiple of 1/(2R)");
    }
}

void check_markers_fit(const std::vector<marker_info>& listed, const std::string& markers_path,
                       const std::vector<marker_info>& from_parameters, const std::string& parameters_path,
                       const run_results& results, const std::string& results_path) {
    // The loops below use one index for both lists, so the lengths have to agree first.
    if (listed.size() != from_parameters.size())
        stop_run(markers_path + ": lists " + std::to_string(listed.size()) + " markers, but " + parameters_path +
                 " has " + std::to_string(from_parameters.size()) + "\n");
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const double given = listed[k].position_bp, expected = from_parameters[k].position_bp;
        // The tolerance is relative, with a floor for positions near 0: at 2,000,000 bp a
        // difference of up to 2 bp passes, at 0 bp only 0.000001.
        if (std::fabs(given - expected) > 1e-6 * std::max(1.0, std::fabs(expected)))
            input_error(markers_path, listed[k].file_line,
                        marker_label(listed[k], static_cast<int>(k) + 1) + " lies at " + base_pairs(given) +
                            ", but line " + std::to_string(position_line) + " of " + parameters_path + " puts it at " +
                            base_pairs(expected));
    }
    // Indexing haplotype.allele by k relies on the haplotypes having passed
    // check_table_fits_parameters before.
    for (const report_haplotype& haplotype : results.haplotypes)
        for (std::size_t k = 0; k < listed.size(); ++k) {
            const std::vector<std::string>& names = listed[k].allele_name;
            const auto code = static_cast<std::size_t>(haplotype.allele[k]);
            // A marker without any names is accepted, but once it names alleles, a code past the
            // end or one with an empty name stops the run: with names A and G, code 2 is refused.
            if (!names.empty() && (code >= names.size() || names[code].empty()))
                input_error(markers_path, listed[k].file_line,
                            marker_label(listed[k], static_cast<int>(k) + 1) + " has no allele of code " +
                                std::to_string(code) + ", which haplotype " + std::to_string(haplotype.number) +
                                " in " + results_path + " carries");
        }
}

plot_inputs load_plot_inputs(const plot_sources& sources) {
    std::string contents;
    if (!read_whole_file(sources.parameters_path, contents))
        stop_run("cannot read the parameters file " + sources.parameters_path +
                 " (give the run's directory, or --parameters FILE)\n");
    run_parameters params;
    read_parameters(sources.parameters_path, params);

    plot_inputs inputs;
    inputs.results_path = sources.results_path;
    // A relative output name is taken from the directory of the parameters file, not the working
    // directory; an absolute one replaces that directory altogether.
    if (inputs.results_path.empty())
        inputs.results_path =
            (std::filesystem::path(sources.parameters_path).parent_path() / params.output_file).string();
    inputs.results = read_run_results(inputs.results_path, params.analysis_mode);
    // Has to precede read_pvalue_table, which reads results.marker_pvalue for as many markers as
    // the parameters state.
    check_results_fit_parameters(inputs.results, inputs.results_path, params, sources.parameters_path);

    // A run made before hapshare wrote the table has none: it is drawn as before.
    const std::string table_path =
        sources.table_path.empty() ? results_table_path(inputs.results_path) : sources.table_path;
    // Receives the lookup error so that exists() does not throw; a failed lookup then counts as no
    // table. A table path given by the caller skips the lookup, so if it cannot be read the run
    // stops instead of falling back.
    std::error_code unknown;
    if (!sources.table_path.empty() || std::filesystem::exists(table_path, unknown))
        inputs.table =
            read_pvalue_table(table_path, params, sources.parameters_path, inputs.results, inputs.results_path);

    inputs.haplotypes_path = inputs.results_path;
    // Replaces only the haplotypes; the p-values and the marker count stay those of the output
    // file. The check runs before the move, so the new haplotypes fit the same marker count and
    // allele counts.
    if (!sources.haplotypes_path.empty()) {
        run_results table = read_haplotype_table(sources.haplotypes_path);
        check_table_fits_parameters(table, sources.haplotypes_path, params, sources.parameters_path);
        inputs.results.haplotypes = std::move(table.haplotypes);
        inputs.haplotypes_path = sources.haplotypes_path;
    }

    inputs.replicate_count = params.replicate_count;
    inputs.merged = params.merge_switch == 1;
    inputs.markers = markers_from_parameters(params);
    inputs.markers_path = sources.markers_path;
    // The markers built from the parameters are the reference here and are replaced only after the
    // check. By now results.haplotypes holds the set that will be drawn, so the allele names are
    // tested against that set.
    if (!sources.markers_path.empty()) {
        std::vector<marker_info> listed = read_marker_file(sources.markers_path);
        check_markers_fit(listed, sources.markers_path, inputs.markers, sources.parameters_path, inputs.results,
                          inputs.haplotypes_path);
        inputs.markers = std::move(listed);
    }
    return inputs;
}

}  // namespace hapshare::plot
