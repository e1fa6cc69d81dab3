#pragma once
// The steps of rare-haplotype merging, in the order merge_rare_haplotypes
// takes them, on one working table passed from step to step.
#include <string>
#include <string_view>

#include "driver/run_parameters.h"
#include "haplo/compatible_group.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"

namespace hapshare {

// A rare haplotype is merged only into a common one at most this far away
// (the sum over markers of the allele codes' absolute differences).
inline constexpr int merge_distance_limit = 20;

// The haplotype report as read back, and then as merged.
struct merge_table {
    int haplotype_count = 0;    // H as read; H - K once renumbered (the first rows in use)
    int_matrix rows;            // [1..H][1..M] allele codes
    dvector frequency;          // [1..H] as printed in the report (six decimals), then merged
    family_group_lists groups;  // [1..F] members are haplotype numbers
};

struct merge_choice {
    int_vector merge_map;  // [1..H] the haplotype that absorbed h, or h itself
    int_vector merged;     // [1..merged_count] the absorbed haplotypes, in the order of merging
    int merged_count = 0;  // K
};

// report_reader.cpp. Parses a haplotype report held in `text` (the layout of
// haplotype_table_writer.h) written for family_count families over
// marker_count markers; `file` names it in messages. A report that does not
// match (truncated, miscounted, an allele outside its marker's range, a group
// member outside 1..H, more families than family_count) ends the run with
// "<file> line <n>: ..." and status 1.
merge_table parse_haplotype_report(const std::string& file, std::string_view text, int family_count,
                                   int marker_count, ranged_view<const int> allele_count);

// rare_merge.cpp. Takes the rare haplotypes from the rarest up and merges
// each into its absorbing common haplotype, whose frequency grows by the rare
// one's. Ends the run with the cut-off message when every haplotype is rare.
// A team, when given, finds the nearest common haplotypes of the rare ones
// side by side; the merges are the same.
merge_choice choose_merges(merge_table& table, int marker_count, double rare_cutoff, work_team* team = nullptr);
// The same choice made the straightforward way, against which choose_merges
// is tested: for each rare haplotype in turn, its distance to every
// haplotype, their order by the index sort, and the walk along that order.
merge_choice choose_merges_in_turn(merge_table& table, int marker_count, double rare_cutoff);

// group_rewrite.cpp. Replaces every group member m by merge_map[m].
void map_group_members(family_group_lists& groups, ranged_view<const int> merge_map);
// Removes, in every family, each group whose four members in order repeat an
// earlier group of the family.
void remove_duplicate_groups(family_group_lists& groups);
// Drops the merged haplotypes from the table, closes the gaps (the rest keep
// their order) and renumbers the group members to match. Sorts choice.merged.
void renumber_haplotypes(merge_table& table, merge_choice& choice, int marker_count);

// merged_table_writer.cpp. The table and groups as mergerare.txt holds them;
// a team, when given, forms the lines side by side (the text is the same).
std::string merged_table_text(const merge_table& table, int marker_count, work_team* team = nullptr);

}  // namespace hapshare
