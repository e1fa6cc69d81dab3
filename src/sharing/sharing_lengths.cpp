/*
 * Turns haplotypes into family scores by measuring, around each marker, how far pairs of
 * haplotypes stay identical. compute_family_scores takes every marker in turn as the test
 * position, has sum_child_sharing fill the four sums of each child, and passes them to
 * score_families before the next marker overwrites them. The one share workspace thus holds a
 * single marker at a time, while scores gathers the results of all.
 */
#include "sharing/sharing_lengths.h"

namespace hapshare {

// Expects ascending positions. The strict test against the previous marker picks the first of
// several tied ones: with positions 10, 20, 20, 30 and x = 20 the result is 2.
int find_split_marker(double x, real_row position, int marker_count) {
    for (int k = 1; k <= marker_count; ++k)
        if (x <= position[k] && (k == 1 || position[k - 1] < x)) return k;
    // Reached when no marker lies at or beyond x, or when there are none.
    return 1;
}

// Walks outward from x and overwrites the length at each match, so the last match before the first
// mismatch sets it. Marker k belongs to the left walk only. With positions 10, 20, 30, 40, x = 20,
// k = 2 and a mismatch only at marker 4, right ends as 10 and left as 10.
sharing_lengths measure_sharing(int_row a, int_row b, double x, int k, real_row position, int marker_count) {
    sharing_lengths s;
    for (int t = k + 1; t <= marker_count && a[t] == b[t]; ++t) s.right = position[t] - x;
    for (int t = k; t >= 1 && a[t] == b[t]; --t) s.left = x - position[t];
    return s;
}

// max_children must be no less than the largest child_count, since the sums are indexed by child
// within family.
child_sharing_sums make_child_sharing_sums(int family_count, int max_children) {
    child_sharing_sums s;
    s.share_pt = matrix(1, family_count, 1, max_children);
    s.share_pn = matrix(1, family_count, 1, max_children);
    s.share_mt = matrix(1, family_count, 1, max_children);
    s.share_mn = matrix(1, family_count, 1, max_children);
    return s;
}

family_scores make_family_scores(int marker_count, int family_count) {
    return {matrix(1, marker_count, 1, family_count), matrix(1, marker_count, 1, family_count)};
}

namespace {

// Sum of the sharing lengths (left plus right) of h with the four members of a
// comparison set, added in the set's order starting from 0.
double shared_with_set(int_row h, const int_row (&set)[4], double x, int k, real_row position, int marker_count) {
    double partial = 0;
    for (const int_row& member : set) {
        const sharing_lengths s = measure_sharing(h, member, x, k, position, marker_count);
        partial += s.left + s.right;
    }
    return partial;
}

// The share_ sums of every child at test position x (split marker k).
void sum_child_sharing(const family_store& store, const transmission_arrays& h, double x, int k, real_row position,
                       int marker_count, child_sharing_sums& share) {
    const int f_count = store.family_count;
    for (int j = 1; j <= f_count; ++j) {
        for (int c = 1; c <= store.child_count[j]; ++c) {
            // The sums accumulate over l and share still holds the previous marker's values, so
            // they restart here. Entries beyond child_count[j] are not reset and must not be read.
            share.share_pt[j][c] = 0;
            share.share_pn[j][c] = 0;
            share.share_mt[j][c] = 0;
            share.share_mn[j][c] = 0;
            const int_row own[4] = {h.paternal_transmitted[j][c], h.paternal_nontransmitted[j][c],
                                    h.maternal_transmitted[j][c], h.maternal_nontransmitted[j][c]};
            // Family j itself is included, so child 1's haplotypes also meet themselves and
            // contribute the whole span from first to last marker. Every family needs a child 1.
            for (int l = 1; l <= f_count; ++l) {
                // Child 1's four arrays hold all four parental haplotypes of family l.
                const int_row set[4] = {h.paternal_transmitted[l][1], h.paternal_nontransmitted[l][1],
                                        h.maternal_transmitted[l][1], h.maternal_nontransmitted[l][1]};
                share.share_pt[j][c] += shared_with_set(own[0], set, x, k, position, marker_count);
                share.share_pn[j][c] += shared_with_set(own[1], set, x, k, position, marker_count);
                share.share_mt[j][c] += shared_with_set(own[2], set, x, k, position, marker_count);
                share.share_mn[j][c] += shared_with_set(own[3], set, x, k, position, marker_count);
            }
        }
    }
}

}  // namespace

void compute_family_scores(const family_store& store, const transmission_arrays& haplotypes, real_row position,
                           int marker_count, child_sharing_sums& share, family_scores& scores) {
    for (int i = 1; i <= marker_count; ++i) {
        const double x = position[i];
        // x is itself a marker position, so position[k] equals x and the left walk starts at
        // length 0. Tied markers get the same k and therefore the same sums.
        const int k = find_split_marker(x, position, marker_count);
        sum_child_sharing(store, haplotypes, x, k, position, marker_count, share);
        score_families(store, share, i, scores);
    }
}

void score_families(const family_store& store, const child_sharing_sums& share, int i, family_scores& scores) {
    // The order must match the kind index r that score_families_from passes to the reader: 0 and 1
    // are the paternal sums, 2 and 3 the maternal, transmitted first in each pair.
    const matrix* by_kind[4] = {&share.share_pt, &share.share_pn, &share.share_mt, &share.share_mn};
    score_families_from(store, [&](int j, int c, int r) { return (*by_kind[r])[j][c]; }, i, scores);
}

}  // namespace hapshare
