#include "sharing/permutation_test.h"

#include <cmath>

namespace hapshare {

double standardised_sum(double score_sum, double score_square_sum, int family_count) {
    if (score_square_sum < 1e-10) return 0;
    return score_sum / std::sqrt(family_count * score_square_sum);
}

permutation_arrays make_permutation_arrays(int marker_count, int replicate_count) {
    permutation_arrays a;
    a.replicate_maximum = dvector(1, replicate_count);
    a.replicate_statistic = matrix(1, marker_count, 1, replicate_count);
    a.score_sum = dvector(1, marker_count);
    a.score_square_sum = dvector(1, marker_count);
    a.observed_statistic = dvector(1, marker_count);
    return a;
}

double observed_statistics(const family_scores& scores, int family_count, int marker_count,
                           permutation_arrays& arrays) {
    double observed_maximum = -1000.0;
    for (int i = 1; i <= marker_count; ++i) {
        arrays.score_sum[i] = 0;
        arrays.score_square_sum[i] = 0;
        for (int j = 1; j <= family_count; ++j) {
            const double t = scores.paternal[i][j] + scores.maternal[i][j];
            arrays.score_sum[i] += t;
            arrays.score_square_sum[i] += t * t;
        }
        arrays.observed_statistic[i] = standardised_sum(arrays.score_sum[i], arrays.score_square_sum[i], family_count);
        if (arrays.observed_statistic[i] > observed_maximum) observed_maximum = arrays.observed_statistic[i];
    }
    return observed_maximum;
}

void draw_replicates(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                     random_state& random, permutation_arrays& arrays) {
    for (int r = 1; r <= replicate_count; ++r) {
        for (int i = 1; i <= marker_count; ++i) {
            arrays.score_sum[i] = 0;
            arrays.score_square_sum[i] = 0;
        }
        for (int j = 1; j <= family_count; ++j) {
            const bool father_kept = uniform_random(random) < 0.5;
            const bool mother_kept = uniform_random(random) < 0.5;
            for (int i = 1; i <= marker_count; ++i) {
                // (0 +- paternal) +- maternal: with both signs kept this is the
                // observed paternal + maternal to the bit.
                double d = 0;
                d = father_kept ? d + scores.paternal[i][j] : d - scores.paternal[i][j];
                d = mother_kept ? d + scores.maternal[i][j] : d - scores.maternal[i][j];
                arrays.score_sum[i] += d;
                arrays.score_square_sum[i] += d * d;
            }
        }
        for (int i = 1; i <= marker_count; ++i)
            arrays.replicate_statistic[i][r] =
                standardised_sum(arrays.score_sum[i], arrays.score_square_sum[i], family_count);
    }
}

double count_pvalues(double observed_maximum, int marker_count, int replicate_count, permutation_arrays& arrays,
                     dvector& marker_pvalue) {
    for (int i = 1; i <= marker_count; ++i) marker_pvalue[i] = 0;
    double overall_count = 0;
    for (int r = 1; r <= replicate_count; ++r) {
        arrays.replicate_maximum[r] = -1000.0;
        for (int i = 1; i <= marker_count; ++i) {
            const double statistic = arrays.replicate_statistic[i][r];
            if (statistic > arrays.observed_statistic[i])
                marker_pvalue[i] += 1;
            else if (statistic == arrays.observed_statistic[i])
                marker_pvalue[i] += 0.5;
            if (arrays.replicate_maximum[r] < statistic) arrays.replicate_maximum[r] = statistic;
        }
        if (arrays.replicate_maximum[r] > observed_maximum)
            overall_count += 1;
        else if (arrays.replicate_maximum[r] == observed_maximum)
            overall_count += 0.5;
    }
    for (int i = 1; i <= marker_count; ++i) marker_pvalue[i] = marker_pvalue[i] / replicate_count;
    return overall_count / replicate_count;
}

double permutation_test(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                        random_state& random, permutation_arrays& arrays, dvector& marker_pvalue) {
    const double observed_maximum = observed_statistics(scores, family_count, marker_count, arrays);
    draw_replicates(scores, family_count, marker_count, replicate_count, random, arrays);
    return count_pvalues(observed_maximum, marker_count, replicate_count, arrays, marker_pvalue);
}

}  // namespace hapshare
