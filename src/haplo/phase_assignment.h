#pragma once
// Writing a haplotype table's answer into the family store.
#include "driver/family_store.h"
#include "haplo/compatible_group.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"

namespace hapshare {

// Parents: every family takes the four rows of its heaviest group (the
// earliest on a tie; weights from `frequency`) into father_a, father_b,
// mother_a and mother_b over markers 1..marker_count.
// Children, once all parents are set: the first of the pairings (father_a,
// mother_a), (father_a, mother_b), (father_b, mother_a), (father_b, mother_b)
// that fits the child's current two allele arrays with at most t mismatches,
// t rising from 0, is copied into child_a (paternal) and child_b (maternal).
// A team, when given, shares out the families.
void assign_phases(const int_matrix& rows, ranged_view<const double> frequency, const family_group_lists& groups,
                   family_store& store, int marker_count, work_team* team = nullptr);

}  // namespace hapshare
