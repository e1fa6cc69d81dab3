#include "driver/read_input.h"

#include <filesystem>
#include <system_error>

#include "driver/results_table.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

// Whether two names denote the same file: the same inode when both exist,
// else the same normalised absolute path.
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        if (!error) return same;
    }
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, error), error);
    return pa == pb;
}

}  // namespace

void check_outputs_spare_inputs(const run_parameters& p, const std::string& parameters_path) {
    const auto reject = [&](const std::string& what) { stop_run(parameters_path + " line 5: " + what + "\n", 1); };
    if (same_file(p.output_file, p.data_file))
        reject("the output file " + p.output_file + " is the data file " + p.data_file +
               "; writing the report would overwrite it");
    if (same_file(p.output_file, parameters_path))
        reject("the output file " + p.output_file + " is the parameters file; writing the report would overwrite it");
    if (p.analysis_mode == 2) {
        const std::string table = results_table_path(p.output_file);
        if (same_file(table, p.data_file))
            reject("the results table " + table + ", named after the output file " + p.output_file +
                   ", is the data file; writing it would overwrite it");
        if (same_file(table, parameters_path))
            reject("the results table " + table + ", named after the output file " + p.output_file +
                   ", is the parameters file; writing it would overwrite it");
    }
    if (p.merge_switch == 1) {
        const std::string merged = "mergerare.txt";
        if (same_file(p.output_file, merged))
            reject("the output file " + p.output_file + " is " + merged +
                   ", which merging overwrites with the merged table");
        if (same_file(p.data_file, merged))
            reject("the data file " + p.data_file + " is " + merged + ", which merging overwrites with the merged table");
        if (same_file(parameters_path, merged))
            reject("the parameters file is " + merged + ", which merging overwrites with the merged table");
    }
}

void read_input(run_parameters& params, family_store& store) {
    const std::string parameters_path = "parameters";
    read_parameters(parameters_path, params);
    read_pedigree(params, store);
    check_outputs_spare_inputs(params, parameters_path);
}

}  // namespace hapshare
