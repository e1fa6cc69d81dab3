#include "merge/merge_rare.h"

#include "haplo/phase_assignment.h"
#include "haplo/reconstruction.h"
#include "merge/merge_steps.h"

namespace hapshare {

merge_result merge_rare_haplotypes(const run_parameters& params, family_store& store, std::string_view report,
                                   int thread_count) {
    // Sized as the run sizes it: a small run's merging stays on one thread.
    work_team team(reconstruction_threads(thread_count, params, store.family_count));
    return merge_rare_haplotypes(params, store, parse_report_for_merging(params, store, report), team);
}

merge_table parse_report_for_merging(const run_parameters& params, const family_store& store,
                                     std::string_view report) {
    return parse_haplotype_report(params.output_file, report, store.family_count, params.marker_count,
                                  params.allele_count);
}

merge_result merge_rare_haplotypes(const run_parameters& params, family_store& store, merge_table table,
                                   work_team& team) {
    const int m = params.marker_count;
    // The distances of the rare haplotypes to the common ones (at most a
    // quarter of all pairs) take a fraction of a nanosecond a marker; small
    // tables stay on the calling thread.
    const double distances = static_cast<double>(table.haplotype_count) * table.haplotype_count * m / 4;
    merge_choice choice = choose_merges(table, m, params.rare_cutoff, team_for(&team, distances, 5e6));
    map_group_members(table.groups, choice.merge_map);
    remove_duplicate_groups(table.groups);
    renumber_haplotypes(table, choice, m);
    merge_result out{merged_table_text(table, m, &team), table.haplotype_count};
    // The same choice of parents and children as after the reconstruction,
    // now with the merged table and its frequencies.
    assign_phases(table.rows, ranged_view<const double>(table.frequency.data(), 1, table.haplotype_count),
                  table.groups, store, m, &team);
    return out;
}

}  // namespace hapshare
