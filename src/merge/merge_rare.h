#pragma once
// Rare-haplotype merging: run after the reconstruction when merge_switch is 1.
#include "driver/family_store.h"
#include "driver/run_parameters.h"

namespace hapshare {

// Reads the haplotype report back from params.output_file, merges every
// haplotype with a frequency below params.rare_cutoff into the most frequent
// common haplotype at the smallest distance (at most merge_distance_limit),
// renumbers the table, writes it with the families' rewritten groups to
// mergerare.txt in the current directory, and chooses every parent's and
// child's haplotypes in `store` anew from the merged table. The output file
// is only read.
//
// Stops the run (status 1) when no haplotype is common, when the report
// cannot be read or does not match the run (marker_count, family_count,
// allele counts), and when mergerare.txt cannot be written; in each case
// neither mergerare.txt nor `store` has been changed.
void merge_rare_haplotypes(const run_parameters& params, family_store& store);

}  // namespace hapshare
