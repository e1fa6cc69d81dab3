#pragma once
// No file hapshare-prepare writes, nor one hapshare will write in the run
// directory later (its output file, results table and, with --merge,
// mergerare.txt), may be one of the input files: compared as files, so that
// another spelling of the same path, or a link to it, is caught too.
#include "prepare/prepare_options.h"

namespace hapshare::prepare {

// Stops the run (status 1) with a line naming both files and the options
// that name them, before anything is read.
void check_outputs_spare_inputs(const prepare_options& options);

}  // namespace hapshare::prepare
