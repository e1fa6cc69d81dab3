#pragma once
// The standardised statistic of the family scores, its permutation replicates
// (random signs for every family's paternal and maternal score) and the
// p-values. Large statistics are extreme.
#include "io/progress.h"
#include <vector>

#include "numeric/index_arrays.h"
#include "numeric/sign_draws.h"
#include "numeric/work_team.h"
#include "numeric/uniform_random.h"
#include "sharing/sharing_lengths.h"
#include "sharing/sharing_method.h"

namespace hapshare {

// Families' summed scores d_j: 0 when the sum of squares is below 1e-10,
// otherwise sum / sqrt(F * sum of squares). Lies in [-1, 1].
double standardised_sum(double score_sum, double score_square_sum, int family_count);

// One thread's block of replicates: their sums and the signs of a block of
// families. A block is a whole batch on one thread and smaller on several.
struct replicate_scratch {
    matrix batch_sum;                          // [1..block][1..P]
    matrix batch_square_sum;                   // [1..block][1..P]
    index_matrix<unsigned char> signs;         // [1..block][1..sign_block]: v of a family block
    index_vector<half_draw_cursor> next_draw;  // [1..block]: the replicate's next draw
};

// Working arrays of the statistic and the replicates.
struct permutation_arrays {
    dvector replicate_maximum;    // [1..R]
    matrix replicate_statistic;   // [1..M][1..R]
    dvector score_sum;            // [1..M], observed sums, then each replicate's
    dvector score_square_sum;     // [1..M]
    dvector observed_statistic;   // [1..M]

    // draw_replicates' layout. Family j's row holds, for the sign pairs v = 0
    // and 1 (bit 0: father negated, bit 1: mother negated), its d of markers
    // 1..M, so that a family's contribution to every marker is one contiguous
    // pass; pairs 3 and 2 are those negated. Replicates are drawn a batch at
    // a time and summed side by side, each thread of the stage in scratch
    // space of its own.
    int batch_size = 0;      // replicates per batch
    int padded_markers = 0;  // P: M rounded up to a multiple of 4, the extra ones 0
    matrix family_rows;      // [1..F][1..2P]: d of marker i for v = 0, 1 at vP + i
    std::vector<replicate_scratch> workers;
    bool wide = false;  // four-wide (AVX2) sums, when the processor has them
};

// With scratch space for `worker_count` threads.
permutation_arrays make_permutation_arrays(int marker_count, int replicate_count, int family_count,
                                           int worker_count = 1);

// The statistic of the data at every test position, from t_j = paternal +
// maternal summed over families in order. Returns observed_maximum (the
// largest statistic; -1000.0 when there is no marker). A team, when given,
// sums the markers side by side; the sums are the same.
double observed_statistics(const family_scores& scores, int family_count, int marker_count,
                           permutation_arrays& arrays, work_team* team = nullptr);

// R replicates: per replicate and family (in that order) two draws, father
// then mother; a draw below 0.5 keeps that parent's score at every test
// position, any other negates it. Fills replicate_statistic by the same
// operations as the observed statistic, so an all-plus replicate reproduces it
// exactly. Makes 2 * F * R draws. Needs `arrays` made for F families and for
// the team's threads (one when `team` is null). With a team, blocks of
// replicates run side by side, each from the generator's exact state at its
// first draw: every statistic, and the generator's state afterwards, are the
// same for every number of threads.
void draw_replicates(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                     random_state& random, permutation_arrays& arrays, progress_meter* progress = nullptr,
                     work_team* team = nullptr);

// The straightforward form of draw_replicates, kept as the reference it is
// tested against: one replicate at a time, family by family and marker by
// marker over the [marker][family] scores. Both leave the same bits in
// replicate_statistic and in score_sum and score_square_sum (the last
// replicate's sums), and the generator in the same state.
void draw_replicates_reference(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                               random_state& random, permutation_arrays& arrays);

// marker_pvalue[i] = (replicates above observed_statistic[i] + half of those
// equal to it) / R; the returned overall p-value counts the same way each
// replicate's maximum over markers against observed_maximum (kept in
// replicate_maximum). Needs R >= 1. A team, when given, counts blocks of
// replicates side by side; the counts are the same.
double count_pvalues(double observed_maximum, int marker_count, int replicate_count, permutation_arrays& arrays,
                     dvector& marker_pvalue, work_team* team = nullptr);

// The other tail of the same replicates, for an effect in either direction:
// the test's statistic is small rather than large when high-trait children
// share less around a marker.
struct lower_tail {
    dvector statistic;       // [1..M]: the observed statistics
    dvector marker_pvalue;   // [1..M]: replicates below the observed statistic + half the equal ones, over R
    double overall_pvalue = 0;  // the same of each replicate's minimum over markers against the observed minimum
};

lower_tail make_lower_tail(int marker_count);

// The smallest observed statistic; +1000.0 when there is no marker.
double observed_minimum(const permutation_arrays& arrays, int marker_count);

// Fills tail.marker_pvalue and tail.overall_pvalue from the replicates
// count_pvalues counts, mirrored: below instead of above, minima starting at
// +1000.0 instead of maxima at -1000.0, ties one half. Needs R >= 1.
void count_lower_pvalues(double observed_minimum, int marker_count, int replicate_count,
                         const permutation_arrays& arrays, lower_tail& tail, work_team* team = nullptr);

// The three steps above from the family scores: the observed statistics, R
// replicates, the p-values into marker_pvalue[1..M]. Returns the overall
// p-value. When `lower` is given (made for M markers), it receives the
// observed statistics and the lower tail; the draws are the same either way.
double permutation_test(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                        random_state& random, permutation_arrays& arrays, dvector& marker_pvalue,
                        sharing_method method = sharing_method::fast, progress_meter* progress = nullptr,
                        lower_tail* lower = nullptr, work_team* team = nullptr);

}  // namespace hapshare
