#pragma once
// The haplotype sharing test, run on the phased family store: which parental
// haplotypes every child received, the family scores from sharing lengths at
// every marker, and permutation p-values from random signs of those scores.
#include "driver/family_store.h"
#include "io/progress.h"
#include "driver/run_parameters.h"
#include "numeric/index_arrays.h"
#include "numeric/uniform_random.h"
#include "sharing/permutation_test.h"
#include "sharing/score_checks.h"
#include "sharing/sharing_lengths.h"
#include "sharing/sharing_method.h"
#include "sharing/transmission.h"

#include <vector>

namespace hapshare {

// Every replicate's largest and smallest statistic over the markers
// ([0..R-1]), as the overall p-values compare them with the observed ones: a
// scan of several windows run with the same families in the same order draws
// the same signs in every window and compares these across windows.
struct replicate_extremes {
    std::vector<double> maximum;  // starting from -1000.0, as the overall upper p-value counts
    std::vector<double> minimum;  // starting from +1000.0, as the overall lower p-value counts
};

// Fills marker_pvalue[1..M] (M = params.marker_count, positions relative to
// marker 1) and returns the overall p-value, from params.replicate_count
// replicates drawing 2 per family each from `random`. The store must hold
// phased haplotypes (every child one of its father's in child_a and one of its
// mother's in child_b, or the other way round) and every family a child;
// otherwise the run ends with an internal-error message. Prints nothing and
// leaves the store unchanged. `method` picks the implementation (the results
// are the same); `progress`, when given, shows the markers and replicates done
// on a terminal. `lower`, when given (made for M markers), receives the
// observed statistics and the other tail of the same replicates; `extremes`,
// when given, every replicate's maximum and minimum. Family scores too large
// for the sums end the run (status 1) before any replicate; `notes`, when
// given, tells whether the floor of the standardised sum zeroed every
// statistic (score_checks.h). The fast method runs on `thread_count` threads
// (0: every available core); every result is the same for every count.
double sharing_test(const run_parameters& params, const family_store& store, random_state& random,
                    dvector& marker_pvalue, sharing_method method = sharing_method::fast,
                    progress_meter* progress = nullptr, lower_tail* lower = nullptr,
                    replicate_extremes* extremes = nullptr, score_notes* notes = nullptr, int thread_count = 1);

// The test's working arrays (several megabytes at a few thousand families).
struct sharing_test_arrays {
    permutation_arrays statistics;
    child_sharing_sums share;
    transmission_arrays haplotypes;
    family_scores scores;
};

// The same on `team`, which the caller owns (the fast method's threads),
// making its arrays in `arrays`, which the caller frees when it likes (the
// driver: while its commit waits for the disk).
double sharing_test(const run_parameters& params, const family_store& store, random_state& random,
                    dvector& marker_pvalue, sharing_method method, progress_meter* progress, lower_tail* lower,
                    replicate_extremes* extremes, score_notes* notes, work_team& team, sharing_test_arrays& arrays);

// The threads worth giving the test of family_count families under `params`
// when `requested` are available (0: every core): fewer for small runs.
int sharing_test_threads(int requested, const run_parameters& params, int family_count);

}  // namespace hapshare
