#include "sharing/permutation_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hapshare {

namespace {

// Replicates summed side by side: their sums, 2 * M doubles each, within about
// 256 KiB, so that they stay in cache while the families' rows pass by once
// per batch.
int replicate_batch_size(int marker_count, int replicate_count) {
    return std::max(1, std::min(replicate_count, 16384 / std::max(1, marker_count)));
}

}  // namespace

double standardised_sum(double score_sum, double score_square_sum, int family_count) {
    if (score_square_sum < 1e-10) return 0;
    return score_sum / std::sqrt(family_count * score_square_sum);
}

permutation_arrays make_permutation_arrays(int marker_count, int replicate_count, int family_count) {
    permutation_arrays a;
    a.replicate_maximum = dvector(1, replicate_count);
    a.replicate_statistic = matrix(1, marker_count, 1, replicate_count);
    a.score_sum = dvector(1, marker_count);
    a.score_square_sum = dvector(1, marker_count);
    a.observed_statistic = dvector(1, marker_count);
    a.batch_size = replicate_batch_size(marker_count, replicate_count);
    a.padded_markers = (marker_count + 7) / 8 * 8;
    a.family_rows = matrix(1, family_count, 1, 4 * a.padded_markers);
    a.batch_sum = matrix(1, a.batch_size, 1, a.padded_markers);
    a.batch_square_sum = matrix(1, a.batch_size, 1, a.padded_markers);
    a.batch_signs = index_matrix<unsigned char>(1, family_count, 1, a.batch_size);
    a.draws = dvector(1, 2 * family_count);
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

void draw_replicates_reference(const family_scores& scores, int family_count, int marker_count,
                               int replicate_count, random_state& random, permutation_arrays& arrays) {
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

namespace {

// Family j's d at every marker for each sign pair, formed exactly as a
// replicate forms it: (0 +- paternal) +- maternal. Markers past M are 0.
void fill_family_rows(const family_scores& scores, int family_count, int marker_count, int padded, matrix& rows) {
    for (int j = 1; j <= family_count; ++j) {
        double* row = rows.row_data(j);
        for (int v = 0; v < 4; ++v) {
            const bool father_kept = (v & 2) == 0, mother_kept = (v & 1) == 0;
            double* d_row = row + v * padded;
            for (int i = 1; i <= marker_count; ++i) {
                double d = 0;
                d = father_kept ? d + scores.paternal[i][j] : d - scores.paternal[i][j];
                d = mother_kept ? d + scores.maternal[i][j] : d - scores.maternal[i][j];
                d_row[i - 1] = d;
            }
        }
    }
}

using lane_pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr int marker_tile = 8;   // markers summed in registers at once
constexpr int family_block = 16;  // families added before the sums go back to memory

// Adds families first..last, in order, into one replicate's sums of every
// marker: per tile of markers the sums stay in registers across the families.
// d * d is formed here, as the reference forms it, rather than read: the loop
// is bound by what it reads.
void add_families(const permutation_arrays& arrays, int first, int last, int b, double* __restrict sum,
                  double* __restrict square_sum) {
    const int padded = arrays.padded_markers;
    for (int i = 0; i < padded; i += marker_tile) {
        lane_pair s[marker_tile / 2], q[marker_tile / 2];
        std::memcpy(s, sum + i, sizeof s);
        std::memcpy(q, square_sum + i, sizeof q);
        for (int j = first; j <= last; ++j) {
            const double* d = arrays.family_rows.row_data(j) + arrays.batch_signs[j][b] * padded + i;
            for (int g = 0; g < marker_tile / 2; ++g) {
                lane_pair dv;
                std::memcpy(&dv, d + 2 * g, sizeof dv);
                s[g] += dv;
                q[g] += dv * dv;
            }
        }
        std::memcpy(sum + i, s, sizeof s);
        std::memcpy(square_sum + i, q, sizeof q);
    }
}

// Replicates first..first+count-1: the draws in the reference's order
// (replicate, family, father before mother), then the families added in order
// into each replicate's sums, a block of families at a time for all the
// batch's replicates.
void sum_batch(int family_count, int marker_count, int first, int count, random_state& random,
               permutation_arrays& arrays) {
    for (int b = 1; b <= count; ++b) {
        uniform_random_fill(random, arrays.draws.data(), 2 * family_count);
        for (int j = 1; j <= family_count; ++j) {
            const bool father_kept = arrays.draws[2 * j - 1] < 0.5;
            const bool mother_kept = arrays.draws[2 * j] < 0.5;
            arrays.batch_signs[j][b] = static_cast<unsigned char>((father_kept ? 0 : 2) + (mother_kept ? 0 : 1));
        }
    }
    for (int b = 1; b <= count; ++b) {
        std::fill_n(arrays.batch_sum.row_data(b), arrays.padded_markers, 0.0);
        std::fill_n(arrays.batch_square_sum.row_data(b), arrays.padded_markers, 0.0);
    }
    for (int j = 1; j <= family_count; j += family_block)
        for (int b = 1; b <= count; ++b)
            add_families(arrays, j, std::min(family_count, j + family_block - 1), b, arrays.batch_sum.row_data(b),
                         arrays.batch_square_sum.row_data(b));
    for (int b = 1; b <= count; ++b) {
        const double* sum = arrays.batch_sum.row_data(b);
        const double* square_sum = arrays.batch_square_sum.row_data(b);
        for (int i = 1; i <= marker_count; ++i)
            arrays.replicate_statistic[i][first + b - 1] = standardised_sum(sum[i - 1], square_sum[i - 1], family_count);
    }
}

}  // namespace

void draw_replicates(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                     random_state& random, permutation_arrays& arrays, progress_meter* progress) {
    fill_family_rows(scores, family_count, marker_count, arrays.padded_markers, arrays.family_rows);
    int last = 0;  // batch row of the last replicate
    for (int first = 1; first <= replicate_count; first += arrays.batch_size) {
        last = std::min(arrays.batch_size, replicate_count - first + 1);
        sum_batch(family_count, marker_count, first, last, random, arrays);
        show_progress(progress, "replicates", first + last - 1, replicate_count);
    }
    // The last replicate's sums stay behind, as the reference leaves them.
    for (int i = 1; i <= marker_count && last > 0; ++i) {
        arrays.score_sum[i] = arrays.batch_sum[last][i];
        arrays.score_square_sum[i] = arrays.batch_square_sum[last][i];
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

lower_tail make_lower_tail(int marker_count) {
    lower_tail tail;
    tail.statistic = dvector(1, marker_count);
    tail.marker_pvalue = dvector(1, marker_count);
    return tail;
}

double observed_minimum(const permutation_arrays& arrays, int marker_count) {
    double minimum = 1000.0;
    for (int i = 1; i <= marker_count; ++i)
        if (arrays.observed_statistic[i] < minimum) minimum = arrays.observed_statistic[i];
    return minimum;
}

void count_lower_pvalues(double observed_minimum, int marker_count, int replicate_count,
                         const permutation_arrays& arrays, lower_tail& tail) {
    for (int i = 1; i <= marker_count; ++i) tail.marker_pvalue[i] = 0;
    double overall_count = 0;
    for (int r = 1; r <= replicate_count; ++r) {
        double minimum = 1000.0;
        for (int i = 1; i <= marker_count; ++i) {
            const double statistic = arrays.replicate_statistic[i][r];
            if (statistic < arrays.observed_statistic[i])
                tail.marker_pvalue[i] += 1;
            else if (statistic == arrays.observed_statistic[i])
                tail.marker_pvalue[i] += 0.5;
            if (statistic < minimum) minimum = statistic;
        }
        if (minimum < observed_minimum)
            overall_count += 1;
        else if (minimum == observed_minimum)
            overall_count += 0.5;
    }
    for (int i = 1; i <= marker_count; ++i) tail.marker_pvalue[i] = tail.marker_pvalue[i] / replicate_count;
    tail.overall_pvalue = overall_count / replicate_count;
}

double permutation_test(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                        random_state& random, permutation_arrays& arrays, dvector& marker_pvalue,
                        sharing_method method, progress_meter* progress, lower_tail* lower) {
    const double observed_maximum = observed_statistics(scores, family_count, marker_count, arrays);
    if (method == sharing_method::fast)
        draw_replicates(scores, family_count, marker_count, replicate_count, random, arrays, progress);
    else
        draw_replicates_reference(scores, family_count, marker_count, replicate_count, random, arrays);
    clear_progress(progress);
    if (lower != nullptr) {
        for (int i = 1; i <= marker_count; ++i) lower->statistic[i] = arrays.observed_statistic[i];
        count_lower_pvalues(observed_minimum(arrays, marker_count), marker_count, replicate_count, arrays, *lower);
    }
    return count_pvalues(observed_maximum, marker_count, replicate_count, arrays, marker_pvalue);
}

}  // namespace hapshare
