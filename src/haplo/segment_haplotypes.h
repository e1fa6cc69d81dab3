#pragma once
// A segment's haplotype list: the distinct codes its families' groups use,
// in order of first use, with every group member replaced by its position.
#include <cstdio>
#include <vector>

#include "haplo/compatible_group.h"
#include "haplo/segment_view.h"
#include "numeric/work_team.h"

namespace hapshare {

// Lists the distinct codes of `groups` (families in order, groups in order,
// members father's first, father's second, mother's first, mother's second)
// and renumbers every member to its 1-based position in the list, which is
// returned. Then checks every group against the parents' typed alleles once
// more and prints a line on `console` for each that disagrees (the run goes
// on); with a team the families are checked side by side, their lines
// printed in family order.
std::vector<int> list_segment_haplotypes(const segment_view& segment, family_group_lists& groups,
                                         std::FILE* console = stdout, work_team* team = nullptr);

// The same first-use listing over groups whose members are any numbers:
// returns the distinct members in order of first use and renumbers every
// member to its 1-based position in that list.
std::vector<int> renumber_by_first_use(family_group_lists& groups);
// The same over groups listed one after the other in one block.
std::vector<int> renumber_by_first_use(std::vector<compatible_group>& groups);

}  // namespace hapshare
