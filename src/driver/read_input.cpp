/*
 * Works out where a run's files lie, then reads the parameters and the pedigree and refuses a run
 * whose outputs would overwrite its inputs. The parameters come first, because the paths and the
 * reading of the pedigree both depend on them. Paths serve for opening and comparing files, while
 * messages use the names as the parameters give them.
 */
#include "driver/read_input.h"

#include <filesystem>
#include <system_error>

#include "driver/results_table.h"
#include "merge/merge_rare.h"
#include "numeric/run_stop.h"

namespace hapshare {

std::string path_in_run(const std::string& directory, const std::string& name) {
    const std::filesystem::path path(name);
    if (directory.empty() || directory == "." || path.is_absolute()) return name;
    return (std::filesystem::path(directory) / path).string();
}

void resolve_run_paths(const run_parameters& params, const std::string& directory, run_paths& paths,
                       const std::string& data) {
    paths.data = data.empty() ? path_in_run(directory, params.data_file) : data;
    paths.output = path_in_run(directory, params.output_file);
    // The extension is swapped before the directory is joined: results.txt in directory run gives
    // run/results.pvalues.tsv.
    paths.table = path_in_run(directory, results_table_path(params.output_file));
    paths.merged = path_in_run(directory, merged_table_file);
}

void check_outputs_spare_inputs(const run_parameters& p, const run_paths& paths) {
    const auto reject = [&](const std::string& what) {
        stop_run(paths.parameters_shown + " line 5: " + what + "\n", 1);
    };
    if (same_file(paths.output, paths.data))
        reject("the output file " + p.output_file + " is the data file " + p.data_file +
               "; writing the report would overwrite it");
    if (same_file(paths.output, paths.parameters))
        reject("the output file " + p.output_file + " is the parameters file; writing the report would overwrite it");
    // The results table is compared only in this mode, and the merged table below only when
    // merging is on, so a clash with a file outside those settings does not stop the run.
    if (p.analysis_mode == 2) {
        const std::string table = results_table_path(p.output_file);
        if (same_file(paths.table, paths.data))
            reject("the results table " + table + ", named after the output file " + p.output_file +
                   ", is the data file; writing it would overwrite it");
        if (same_file(paths.table, paths.parameters))
            reject("the results table " + table + ", named after the output file " + p.output_file +
                   ", is the parameters file; writing it would overwrite it");
    }
    if (p.merge_switch == 1) {
        const std::string merged = merged_table_file;
        if (same_file(paths.output, paths.merged))
            reject("the output file " + p.output_file + " is " + merged +
                   ", which merging overwrites with the merged table");
        if (same_file(paths.data, paths.merged))
            reject("the data file " + p.data_file + " is " + merged + ", which merging overwrites with the merged table");
        if (same_file(paths.parameters, paths.merged))
            reject("the parameters file is " + merged + ", which merging overwrites with the merged table");
    }
}

void read_input(run_parameters& params, family_store& store, int thread_count) {
    run_paths paths;
    read_parameters(paths.parameters, params);
    resolve_run_paths(params, ".", paths);
    // Reading comes before the overwrite check, so a fault in the pedigree is reported ahead of a
    // clash of names. With "." as directory, params.data_file and paths.data are the same string.
    read_pedigree_at(params.data_file, params, store, thread_count);
    check_outputs_spare_inputs(params, paths);
}

}  // namespace hapshare
