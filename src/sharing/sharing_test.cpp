/*
 * Runs the haplotype sharing test as one fixed sequence: it checks the input, makes the working
 * arrays, finds which parental haplotypes each child received, scores the families at every
 * marker, checks those scores, and draws the replicates that give the p-values. Each stage reads
 * what an earlier one left in the shared arrays, so the order cannot change. The shorter overload
 * only builds a team and the arrays, then hands them to the longer one, which does the work.
 */
#include "sharing/sharing_test.h"

#include <algorithm>
#include <string>

#include "numeric/run_stop.h"
#include "sharing/fast_family_scores.h"
#include "sharing/permutation_test.h"
#include "sharing/score_checks.h"
#include "sharing/sharing_lengths.h"
#include "sharing/transmission.h"

namespace hapshare {

namespace {

// The input reader already refuses both; a caller that skipped it would
// otherwise divide by zero.
void check_test_input(const run_parameters& params, const family_store& store) {
    if (params.replicate_count < 1)
        stop_run("internal error in the sharing test: replicate_count is " + std::to_string(params.replicate_count) +
                     ", the test needs at least 1\n",
                 1);
    for (int f = 1; f <= store.family_count; ++f)
        if (store.child_count[f] < 1)
            stop_run("internal error in the sharing test: family " + std::to_string(f) + " of " + params.data_file +
                         " has no children\n",
                     1);
}

// Reduces the statistics, stored by marker and then replicate, to one maximum and one minimum per
// replicate. Replicates count from 1 and the vectors from 0, so replicate 1 lands in element 0.
// Statistics 0.4, -1.2 and 0.9 at three markers leave 0.9 and -1.2.
void keep_extremes(const permutation_arrays& statistics, int marker_count, int replicate_count,
                   replicate_extremes& extremes) {
    extremes.maximum.assign(static_cast<std::size_t>(replicate_count), -1000.0);
    extremes.minimum.assign(static_cast<std::size_t>(replicate_count), 1000.0);
    for (int r = 1; r <= replicate_count; ++r) {
        double& maximum = extremes.maximum[static_cast<std::size_t>(r) - 1];
        double& minimum = extremes.minimum[static_cast<std::size_t>(r) - 1];
        for (int i = 1; i <= marker_count; ++i) {
            const double statistic = statistics.replicate_statistic[i][r];
            // Two separate tests rather than an else: the first marker's statistic normally has to
            // replace both starting values.
            if (maximum < statistic) maximum = statistic;
            if (statistic < minimum) minimum = statistic;
        }
    }
}

}  // namespace

double sharing_test(const run_parameters& params, const family_store& store, random_state& random,
                    dvector& marker_pvalue, sharing_method method, progress_meter* progress, lower_tail* lower,
                    replicate_extremes* extremes, score_notes* notes, int thread_count) {
    work_team team(method == sharing_method::fast ? resolve_thread_count(thread_count) : 1);
    sharing_test_arrays arrays;
    return sharing_test(params, store, random, marker_pvalue, method, progress, lower, extremes, notes, team, arrays);
}

double sharing_test(const run_parameters& params, const family_store& store, random_state& random,
                    dvector& marker_pvalue, sharing_method method, progress_meter* progress, lower_tail* lower,
                    replicate_extremes* extremes, score_notes* notes, work_team& shared,
                    sharing_test_arrays& arrays) {
    check_test_input(params, store);
    const int m = params.marker_count, f = store.family_count, r = params.replicate_count;
    work_team alone(1);
    // The reference method stays on one thread even when the caller's team is larger, and the
    // statistics arrays below are sized for the team chosen here.
    work_team& team = method == sharing_method::fast ? shared : alone;

    // Every working array is made before anything is computed, so a run too
    // large for memory stops before any work.
    arrays.statistics = make_permutation_arrays(m, r, f, team.size());
    arrays.share = make_child_sharing_sums(f, store.max_children);
    arrays.haplotypes = make_transmission_arrays(f, store.max_children, m);
    arrays.scores = make_family_scores(m, f);
    permutation_arrays& statistics = arrays.statistics;
    child_sharing_sums& share = arrays.share;
    transmission_arrays& haplotypes = arrays.haplotypes;
    family_scores& scores = arrays.scores;

    find_transmissions(store, m, params.data_file, haplotypes, &team);
    if (method == sharing_method::fast)
        compute_family_scores_fast(store, haplotypes, params.position, m, share, scores, &team);
    else
        compute_family_scores(store, haplotypes, params.position, m, share, scores);
    const score_notes checked = check_family_scores(scores, store, m, &team);
    if (notes != nullptr) *notes = checked;
    const double overall =
        permutation_test(scores, f, m, r, random, statistics, marker_pvalue, method, progress, lower, &team);
    // Must follow permutation_test, which works in these statistics arrays.
    if (extremes != nullptr) keep_extremes(statistics, m, r, *extremes);
    return overall;
}

int sharing_test_threads(int requested, const run_parameters& params, int family_count) {
    // A family's scores at a marker take about a sixth of a microsecond, one
    // replicate's sums a seventh of a nanosecond a family and marker.
    const double family_markers = static_cast<double>(family_count) * params.marker_count;
    // Both thresholds stand for about a millisecond of work at the rates above: 6000 sixths of a
    // microsecond, and 7e6 sevenths of a nanosecond. The larger answer wins, so either stage alone
    // can justify more threads.
    return std::max(useful_threads(requested, family_markers, 6000),
                    useful_threads(requested, family_markers * params.replicate_count, 7e6));
}

}  // namespace hapshare
