#pragma once
// How far two haplotypes agree around a test position, and the family scores
// built from those lengths. Positions are relative to marker 1 (position[1]
// is 0); lengths are in the same units.
#include "driver/family_store.h"
#include "numeric/coding.h"
#include "numeric/index_arrays.h"
#include "sharing/transmission.h"

namespace hapshare {

using real_row = ranged_view<const double>;

// The first marker at test position x: the smallest k in 1..M with
// x <= position[k] and, for k > 1, position[k-1] < x; 1 when x lies beyond the
// last marker. Markers 1..k are the left side, k+1..M the right side, so all
// markers sharing one position take the first of them.
int find_split_marker(double x, real_row position, int marker_count);

struct sharing_lengths {
    double left = 0;   // x back to the farthest marker of the agreeing run ending at k
    double right = 0;  // x to the farthest marker of the agreeing run starting at k+1
};

// The sharing of haplotypes a and b (allele codes over 1..M) around x with
// split marker k. The right run starts at k+1 whether or not marker k agrees;
// marker k belongs to the left run. Symmetric in a and b.
sharing_lengths measure_sharing(int_row a, int_row b, double x, int k, real_row position, int marker_count);

// Per child at the current test position: the summed sharing length of each of
// its four parental haplotypes with every family's parental haplotypes.
// Each matrix is [1..F][1..max_children].
struct child_sharing_sums {
    matrix share_pt, share_pn, share_mt, share_mn;
};

child_sharing_sums make_child_sharing_sums(int family_count, int max_children);

// The father's and the mother's score of every family at every test position,
// [1..M][1..F]. Kept whole because the permutation replicates re-use them.
struct family_scores {
    matrix paternal;
    matrix maternal;
};

family_scores make_family_scores(int marker_count, int family_count);

// The scores of every family at test position i from per-child sums, where
// sum(j, c, r) gives child c of family j's share_pt, share_pn, share_mt or
// share_mn for r = 0, 1, 2, 3: paternal[i][j] = (sum over children c in
// order of (share_pt - share_pn) * trait) / child_count, the maternal score
// alike.
template <class Sum>
void score_families_from(const family_store& store, const Sum& sum, int i, family_scores& scores) {
    for (int j = 1; j <= store.family_count; ++j) {
        double paternal = 0, maternal = 0;
        for (int c = 1; c <= store.child_count[j]; ++c) {
            paternal += (sum(j, c, 0) - sum(j, c, 1)) * store.trait[j][c];
            maternal += (sum(j, c, 2) - sum(j, c, 3)) * store.trait[j][c];
        }
        scores.paternal[i][j] = paternal / store.child_count[j];
        scores.maternal[i][j] = maternal / store.child_count[j];
    }
}

// The same from the child_sharing_sums.
void score_families(const family_store& store, const child_sharing_sums& share, int i, family_scores& scores);

// The reference computation of the family scores: at every marker's position
// every child's four haplotypes are measured against the four parental
// haplotypes of child 1 of every family (its own included), 16 calls of
// measure_sharing per child and family, and
//   paternal[i][f] = (sum over children c of (share_pt - share_pn) * trait) / child_count
// (the maternal score alike). Every family needs at least one child.
// `share` is working space; its contents on return are those of marker M.
void compute_family_scores(const family_store& store, const transmission_arrays& haplotypes, real_row position,
                           int marker_count, child_sharing_sums& share, family_scores& scores);

}  // namespace hapshare
