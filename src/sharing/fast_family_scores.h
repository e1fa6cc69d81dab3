#pragma once
// The family scores of compute_family_scores, computed once per distinct
// haplotype instead of once per child, with the same doubles as the result.
#include "driver/family_store.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"
#include "sharing/sharing_lengths.h"
#include "sharing/transmission.h"

namespace hapshare {

// Same inputs, outputs and requirements as compute_family_scores (scores
// [1..M][1..F]; `share` holds marker M's per-child sums on return), bit for
// bit. A child's summed sharing with all comparison sets depends only on the
// alleles of the haplotype asked about, so it is summed once per distinct
// haplotype, still adding the families' partial sums in family order and each
// partial sum's four lengths in the set's order.
// With a team, the test positions (below 64 markers) or the haplotypes (64
// and more) are shared out among its threads; every score is the same.
// `four_wide` false keeps to the portable kernels where the processor has
// four-wide ones (they give the same doubles).
void compute_family_scores_fast(const family_store& store, const transmission_arrays& haplotypes, real_row position,
                                int marker_count, child_sharing_sums& share, family_scores& scores,
                                work_team* team = nullptr, bool four_wide = true);

}  // namespace hapshare
