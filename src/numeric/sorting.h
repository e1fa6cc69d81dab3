#pragma once
// Ascending sorts: a non-recursive quicksort with median-of-three partitioning
// and straight insertion for ranges of at most 7 elements. Callers rely on the
// order in which these leave equal keys (group and haplotype tie-breaks), so
// no library sort may stand in for them. Vectors are indexed 1..n.
#include "numeric/index_arrays.h"

namespace hapshare {

// Rearranges a[1..n] into ascending order.
void sort_ints(ranged_view<int> a, int n);
// Fills indx[1..n] so that a[indx[1]] <= ... <= a[indx[n]]; a is not changed.
void index_reals(ranged_view<const double> a, ranged_view<int> indx, int n);
void index_ints(ranged_view<const int> a, ranged_view<int> indx, int n);

}  // namespace hapshare
