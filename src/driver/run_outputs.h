#pragma once
// The files a run writes, opened before the work and committed together at
// its end, so that a run that stops, is stopped or is killed leaves the
// earlier run's files as they were, and a directory never holds a results
// table or merged table that does not belong to its report.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/read_input.h"
#include "driver/run_parameters.h"
#include "io/output_file.h"
#include "io/output_lock.h"

namespace hapshare {

struct run_outputs {
    std::vector<output_lock> locks;      // on every name the run writes or removes
    std::optional<output_file> report;   // the output file: the report, then the p-values
    std::optional<output_file> merged;   // mergerare.txt, with merging
    std::optional<output_file> table;    // the results table, with the test
    bool remove_old_table = false;       // an earlier run's table, when this run writes none
};

// Holds every output name (a second run on the same names stops here), then
// opens a temporary file beside each output, so that a name that cannot be
// written fails before the work.
// `durable`: see output_file.
void open_run_outputs(const run_parameters& params, const run_paths& paths, run_outputs& outputs,
                      bool durable = true);

// Finishes every file (a full disk shows here, before anything is replaced),
// removes the dependent files of the earlier run (its results table and, with
// merging, its merged table), then puts the report in place, then the merged
// table and the results table. Returns the paths written, in that order.
// `meanwhile`, when given, runs while the files are flushed to the disk
// (giving back what the run no longer needs, say).
std::vector<std::string> commit_run_outputs(const run_parameters& params, const run_paths& paths,
                                            run_outputs& outputs, const std::function<void()>& meanwhile = {});

}  // namespace hapshare
