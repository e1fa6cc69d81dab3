#pragma once
// One hapshare-prepare run: read the input, check and order the pedigree,
// check and recode the markers, write the run directory with its log.
#include <string>

#include "prepare/prepare_options.h"

namespace hapshare::prepare {

// Does the whole run and returns the report for standard output: what was
// read, what was split, dropped or set untyped and why, and what was
// written. Every check comes before the first file is written, so a run that
// ends early (through stop_run, naming the file, line, family or marker at
// fault) writes nothing.
std::string run_prepare(const prepare_options& options);

// Rejects option values hapshare could not run with.
void check_options(const prepare_options& options);

}  // namespace hapshare::prepare
