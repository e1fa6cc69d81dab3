#pragma once
// One hapshare-prepare run: read the input, check and order the pedigree,
// check and recode the markers, write the run directory with its log.
#include <string>
#include <vector>

#include "prepare/marker_filter.h"
#include "prepare/prepare_input.h"
#include "prepare/prepare_options.h"
#include "prepare/run_markers.h"

namespace hapshare::prepare {

// Does the whole run and returns the report for standard output: what was
// read, what was split, dropped or set untyped and why, and what was
// written. Every check comes before the first file is written, so a run that
// ends early (through stop_run, naming the file, line, family or marker at
// fault) writes nothing.
std::string run_prepare(const prepare_options& options);

// Rejects option values hapshare could not run with.
void check_options(const prepare_options& options);

// The parts of a run that hapshare-scan shares:
// the report's lines on the Mendelian errors: a summary, then each error, the
// first `shown` of them, then where the others are listed (`log_path`);
std::vector<std::string> mendel_lines(const prepare_input& in, const run_markers& markers, std::size_t shown,
                                      const std::string& log_path);
// the refusal of --mendel-errors stop, naming the first error;
[[noreturn]] void refuse_mendel_errors(const prepare_input& in, const run_markers& markers);
// the refusal of a reading that leaves no marker, with the reasons
// (`untyped` markers dropped as untyped in every written person).
[[noreturn]] void no_marker_left(const marker_filter& filter, const marker_tally& tally, std::size_t untyped);

}  // namespace hapshare::prepare
