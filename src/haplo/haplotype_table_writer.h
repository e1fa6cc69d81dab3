#pragma once
// The text layout shared by the haplotype report (output_file) and the merged
// table (mergerare.txt), which the merging reads back line by line:
//
//   No. of total haplotypes:
//    <H>
//   Haplotype No. <two blanks per marker> frequency
//   <"%12d  " number><"%1d " per allele><"  %f" frequency>     (H lines)
//   <two-line paragraph>
//   <"%d %d" family and group count>                           (per family)
//   <"%4d %4d %4d %4d" father 1, father 2, mother 1, mother 2>  (per group)
#include <cstdio>

#include "haplo/compatible_group.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"

namespace hapshare {

// Writes haplotypes 1..frequency.hi (frequency's range is the haplotype
// count; rows may hold more rows than that) with their rows over markers
// 1..marker_count, then families 1..groups.size() - 1 with their groups.
// Write errors are left in the stream's error flag for the caller to check
// when it closes the file. A team, when given, forms the lines side by side;
// the text is the same.
void write_haplotype_table(std::FILE* out, const int_matrix& rows, ranged_view<const double> frequency,
                           const family_group_lists& groups, int marker_count, work_team* team = nullptr);

}  // namespace hapshare
