#pragma once
// Haplotype reconstruction: segments of segment_length markers, every
// family's compatible phase groups per segment, an EM over them with pruning,
// the joining of the segments, the haplotype report in params.output_file and
// the phased haplotypes in the family store.
#include <optional>

#include "driver/family_store.h"
#include "io/output_file.h"
#include "io/progress.h"
#include "driver/run_parameters.h"

namespace hapshare {

// On return the report is in params.output_file; every parent holds the two
// haplotypes of the family's heaviest group (father_a/mother_a the ones passed
// to the first child) and every child holds in child_a the haplotype received
// from the father and in child_b the one from the mother. A typing error, a
// segment too large to enumerate or an output file that cannot be written
// stops the run (status 1) before anything is written to params.output_file.
// `progress`, when given, shows the segment and join in hand on a terminal.
// When the test is to run and `results_table` is given, the results table is
// opened into it right after the output file (so that either name failing
// stops the run before the work); the caller writes and commits it.
void reconstruct_haplotypes(const run_parameters& params, family_store& store, progress_meter* progress = nullptr,
                            std::optional<output_file>* results_table = nullptr);

}  // namespace hapshare
