#pragma once
// Rare-haplotype merging: run after the reconstruction when merge_switch is 1.
#include <string>
#include <string_view>

#include "driver/family_store.h"
#include "driver/run_parameters.h"
#include "merge/merge_steps.h"
#include "numeric/work_team.h"

namespace hapshare {

// The merged table's file, in the run directory.
inline constexpr const char* merged_table_file = "mergerare.txt";

struct merge_result {
    std::string merged_table;  // the text of mergerare.txt
    int haplotype_count = 0;   // haplotypes left in the merged table
};

// Parses the reconstruction's haplotype report (`report`, the text written to
// params.output_file, which messages name), merges every haplotype with a
// frequency below params.rare_cutoff into the most frequent common haplotype
// at the smallest distance (at most merge_distance_limit), renumbers the
// table, returns it with the families' rewritten groups in the layout of
// mergerare.txt, and chooses every parent's and child's haplotypes in `store`
// anew from the merged table.
//
// Stops the run (status 1) when no haplotype is common and when the report
// does not match the run (marker_count, family_count, allele counts); in each
// case `store` has not been changed. The work runs on up to `thread_count`
// threads (0: every available core; a small run stays on one, as the
// reconstruction does); the result is the same for every count.
merge_result merge_rare_haplotypes(const run_parameters& params, family_store& store, std::string_view report,
                                   int thread_count = 1);
// The same in two steps, for a caller with other waiting to do meanwhile:
// the report parsed (which needs nothing but its text and stops the run as
// above when it does not match), then the merging of the parsed table on
// `team`, which the caller owns; the phases are chosen on it too, as the
// reconstruction chooses them.
merge_table parse_report_for_merging(const run_parameters& params, const family_store& store,
                                     std::string_view report);
merge_result merge_rare_haplotypes(const run_parameters& params, family_store& store, merge_table table,
                                   work_team& team);

}  // namespace hapshare
