#include "sharing/permutation_test.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "numeric/run_stop.h"
#include "numeric/sign_draws.h"

namespace hapshare {

namespace {

// Replicates summed side by side: their sums, 2 * M doubles each, within about
// 256 KiB, so that they stay in cache while the families' rows pass by once
// per batch.
int replicate_batch_size(int marker_count, int replicate_count) {
    return std::max(1, std::min(replicate_count, 16384 / std::max(1, marker_count)));
}

// Replicates per block of work: a whole batch on one thread; on several,
// blocks small enough that every thread gets about four.
int replicates_per_block(int batch_size, int replicate_count, int threads) {
    if (threads <= 1) return batch_size;
    const int share = (replicate_count + 4 * threads - 1) / (4 * threads);
    return std::max(1, std::min(batch_size, share));
}

// Families whose signs a batch draws at a time: 96 bytes per replicate.
constexpr int sign_block = 96;

}  // namespace

double standardised_sum(double score_sum, double score_square_sum, int family_count) {
    if (score_square_sum < 1e-10) return 0;
    return score_sum / std::sqrt(family_count * score_square_sum);
}

permutation_arrays make_permutation_arrays(int marker_count, int replicate_count, int family_count,
                                           int worker_count) {
    permutation_arrays a;
    a.replicate_maximum = dvector(1, replicate_count);
    a.replicate_statistic = matrix(1, marker_count, 1, replicate_count);
    a.score_sum = dvector(1, marker_count);
    a.score_square_sum = dvector(1, marker_count);
    a.observed_statistic = dvector(1, marker_count);
    a.batch_size = replicate_batch_size(marker_count, replicate_count);
    a.padded_markers = (marker_count + 3) / 4 * 4;
    a.family_rows = matrix(1, family_count, 1, 2 * a.padded_markers);
    a.workers.resize(static_cast<std::size_t>(std::max(1, worker_count)));
    // Every thread's scratch holds one block of replicates.
    const int rows = replicates_per_block(a.batch_size, replicate_count, worker_count);
    for (replicate_scratch& w : a.workers) {
        w.batch_sum = matrix(1, rows, 1, a.padded_markers);
        w.batch_square_sum = matrix(1, rows, 1, a.padded_markers);
        w.signs = index_matrix<unsigned char>(1, rows, 1, sign_block);
        w.next_draw = index_vector<half_draw_cursor>(1, rows);
    }
    a.wide = processor_has_avx2();
    return a;
}

double observed_statistics(const family_scores& scores, int family_count, int marker_count,
                           permutation_arrays& arrays, work_team* team) {
    // Each marker's sums in family order, the markers side by side.
    work_team* shared = team_for(team, static_cast<double>(family_count) * marker_count, 4e4);
    for_each_item(shared, 1, marker_count, 1, [&](int i, int) {
        double sum = 0, square_sum = 0;
        for (int j = 1; j <= family_count; ++j) {
            const double t = scores.paternal[i][j] + scores.maternal[i][j];
            sum += t;
            square_sum += t * t;
        }
        arrays.score_sum[i] = sum;
        arrays.score_square_sum[i] = square_sum;
        arrays.observed_statistic[i] = standardised_sum(sum, square_sum, family_count);
    });
    double observed_maximum = -1000.0;
    for (int i = 1; i <= marker_count; ++i)
        if (arrays.observed_statistic[i] > observed_maximum) observed_maximum = arrays.observed_statistic[i];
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

// Family j's d at every marker for the sign pairs v = 0 and 1, formed
// exactly as a replicate forms it: (0 +- paternal) +- maternal. Markers past
// M are 0. The other two pairs are these negated: (0 - p) - m is -((0 + p) +
// m) and (0 + p) - m is -((0 - p) + m), each to the bit but for the sign of
// a zero; a replicate's sums start at +0 and so never hold -0, and adding -0
// or +0 to them, or their squares, gives the same doubles.
void fill_family_rows(const family_scores& scores, int family_count, int marker_count, int padded, matrix& rows,
                      work_team& team) {
    for_each_item(&team, 1, family_count, 64, [&](int j, int) {
        double* row = rows.row_data(j);
        for (int v = 0; v < 2; ++v) {
            const bool father_kept = v == 0;
            double* d_row = row + v * padded;
            for (int i = 1; i <= marker_count; ++i) {
                double d = 0;
                d = father_kept ? d + scores.paternal[i][j] : d - scores.paternal[i][j];
                d = d + scores.maternal[i][j];
                d_row[i - 1] = d;
            }
        }
    });
}

// Where the d of sign pair v lies in a family's row, and whether it is
// negated: pairs 0 and 3 read the first half, 1 and 2 the second; 2 and 3
// negate it.
inline std::size_t pair_half(unsigned v) { return (v ^ (v >> 1)) & 1; }
inline std::uint64_t pair_sign(unsigned v) { return static_cast<std::uint64_t>(v >> 1) << 63; }

// A batch's rows, signs and sums as the kernels read them.
struct batch_view {
    const double* rows;          // family j's row at (j - 1) * row_stride
    std::size_t row_stride;
    int padded;                  // P
    const unsigned char* signs;  // replicate b's v of family j at b * sign_block + j - sign_first
    int sign_first;              // first family of the signs' block
    int family_count;
    double* sum;                 // replicate b's sums at b * P
    double* square_sum;
};

using two_lanes = double __attribute__((vector_size(2 * sizeof(double))));
using four_lanes = double __attribute__((vector_size(4 * sizeof(double))));

// The lanes' bits, for flipping their signs.
template <class V>
struct lane_bits;
template <>
struct lane_bits<two_lanes> {
    using type = std::uint64_t __attribute__((vector_size(2 * sizeof(std::uint64_t))));
};
template <>
struct lane_bits<four_lanes> {
    using type = std::uint64_t __attribute__((vector_size(4 * sizeof(std::uint64_t))));
};

// Families first..last (1-based) added, in order, into the sums of replicates
// b .. b + in_flight - 1 (0-based rows of the batch) over the markers of one
// tile starting at i (0-based). The tile's sums stay in registers across the
// families; d * d is formed here, as the reference forms it. Every lane is one
// marker's sum, so each is the reference's fold.
template <class V, int tile, int in_flight>
[[gnu::always_inline]] inline void add_tile(const batch_view& w, int first, int last, int b, int i) {
    using bits = typename lane_bits<V>::type;
    constexpr int width = sizeof(V) / sizeof(double);
    constexpr int groups = tile / width;
    V s[in_flight][groups], q[in_flight][groups];
#pragma GCC unroll 4
    for (int r = 0; r < in_flight; ++r)
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g) {
            const std::size_t at = static_cast<std::size_t>(b + r) * w.padded + i + g * width;
            std::memcpy(&s[r][g], w.sum + at, sizeof(V));
            std::memcpy(&q[r][g], w.square_sum + at, sizeof(V));
        }
    for (int j = first; j <= last; ++j) {
        const double* row = w.rows + static_cast<std::size_t>(j - 1) * w.row_stride + i;
#pragma GCC unroll 4
        for (int r = 0; r < in_flight; ++r) {
            const unsigned v = w.signs[static_cast<std::size_t>(b + r) * sign_block + j - w.sign_first];
            const double* d = row + pair_half(v) * w.padded;
            const bits sign = bits{} + pair_sign(v);
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g) {
                bits raw;
                std::memcpy(&raw, d + g * width, sizeof raw);
                raw ^= sign;
                V dv;
                std::memcpy(&dv, &raw, sizeof dv);
                s[r][g] += dv;
                q[r][g] += dv * dv;
            }
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < in_flight; ++r)
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g) {
            const std::size_t at = static_cast<std::size_t>(b + r) * w.padded + i + g * width;
            std::memcpy(w.sum + at, &s[r][g], sizeof(V));
            std::memcpy(w.square_sum + at, &q[r][g], sizeof(V));
        }
}

// Families a block at a time, a tile of markers at a time, for all the
// batch's replicates: the block's d over the tile (4 x 24 rows of at most 16
// markers, 12 KiB) stay in the first-level cache while the replicates' sums
// pass by.
constexpr int family_block = 24;

template <class V, int tile, int in_flight>
[[gnu::always_inline]] inline void add_tiles(const batch_view& w, int first, int last, int count, int i) {
    int b = 0;
    for (; b + in_flight <= count; b += in_flight) add_tile<V, tile, in_flight>(w, first, last, b, i);
    for (; b < count; ++b) add_tile<V, tile, 1>(w, first, last, b, i);
}

// Families first..last into every replicate of the batch.
template <class V, int wide_tile, int in_flight>
[[gnu::always_inline]] inline void add_batch(const batch_view& w, int first_family, int last_family, int count) {
    for (int first = first_family; first <= last_family; first += family_block) {
        const int last = std::min(last_family, first + family_block - 1);
        int i = 0;
        for (; i + wide_tile <= w.padded; i += wide_tile) add_tiles<V, wide_tile, 1>(w, first, last, count, i);
        for (; i + 8 <= w.padded; i += 8) add_tiles<V, 8, in_flight>(w, first, last, count, i);
        if (i < w.padded) add_tiles<V, 4, in_flight>(w, first, last, count, i);
    }
}

void add_batch_portable(const batch_view& w, int first, int last, int count) {
    add_batch<two_lanes, 8, 1>(w, first, last, count);
}

#if defined(__x86_64__)
// Tiles of 16 markers give eight independent sums of four lanes, enough to
// keep both adders busy; the narrower last tiles take two replicates at once.
[[gnu::target("avx2")]] void add_batch_wide(const batch_view& w, int first, int last, int count) {
    add_batch<four_lanes, 16, 2>(w, first, last, count);
}
#endif

// Replicates first..first+count-1 in `scratch`: their signs from the integer
// test on the draws, in the reference's order (replicate, family, father
// before mother), a block of families at a time, each block's families then
// added in order into every replicate's sums; last the statistics.
void sum_batch(int family_count, int marker_count, int first, int count, const half_draw_tables& tables,
               const permutation_arrays& arrays, replicate_scratch& scratch, matrix& replicate_statistic) {
    const long long draws_per_replicate = 2LL * family_count;
    scratch.next_draw[1] = half_draw_cursor_after(tables, draws_per_replicate * (first - 1));
    for (int b = 2; b <= count; ++b) {
        scratch.next_draw[b] = scratch.next_draw[b - 1];
        advance_half_draw_cursor(tables, scratch.next_draw[b], draws_per_replicate);
    }
    const std::size_t sums = static_cast<std::size_t>(count) * arrays.padded_markers;
    std::fill_n(scratch.batch_sum.row_data(1), sums, 0.0);
    std::fill_n(scratch.batch_square_sum.row_data(1), sums, 0.0);
    batch_view w{arrays.family_rows.row_data(1),
                 static_cast<std::size_t>(2 * arrays.padded_markers),
                 arrays.padded_markers,
                 scratch.signs.row_data(1),
                 1,
                 family_count,
                 scratch.batch_sum.row_data(1),
                 scratch.batch_square_sum.row_data(1)};
    for (int block = 1; block <= family_count; block += sign_block) {
        const int last = std::min(family_count, block + sign_block - 1);
        for (int b = 1; b <= count; ++b)
            draw_half_pairs(tables, scratch.next_draw[b], last - block + 1, scratch.signs.row_data(b));
        w.sign_first = block;
#if defined(__x86_64__)
        if (arrays.wide)
            add_batch_wide(w, block, last, count);
        else
#endif
            add_batch_portable(w, block, last, count);
    }
    for (int b = 1; b <= count; ++b) {
        const double* sum = scratch.batch_sum.row_data(b);
        const double* square_sum = scratch.batch_square_sum.row_data(b);
        for (int i = 1; i <= marker_count; ++i)
            replicate_statistic[i][first + b - 1] = standardised_sum(sum[i - 1], square_sum[i - 1], family_count);
    }
}

}  // namespace

void draw_replicates(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                     random_state& random, permutation_arrays& arrays, progress_meter* progress, work_team* team) {
    work_team alone(1);
    work_team& threads = team != nullptr ? *team : alone;
    if (threads.size() > static_cast<int>(arrays.workers.size()))
        stop_run("internal error in the replicates: scratch space for " + std::to_string(arrays.workers.size()) +
                     " threads, " + std::to_string(threads.size()) + " running\n",
                 1);
    fill_family_rows(scores, family_count, marker_count, arrays.padded_markers, arrays.family_rows, threads);
    const half_draw_tables tables = make_half_draw_tables(random, &threads);

    const int per_block = replicates_per_block(arrays.batch_size, replicate_count,
                                               static_cast<int>(arrays.workers.size()));
    const int blocks = (replicate_count + per_block - 1) / per_block;
    std::atomic<long long> done{0};
    threads.run(blocks, [&](int block, int worker) {
        const int first = block * per_block + 1;
        const int count = std::min(per_block, replicate_count - first + 1);
        replicate_scratch& scratch = arrays.workers[static_cast<std::size_t>(worker)];
        sum_batch(family_count, marker_count, first, count, tables, arrays, scratch, arrays.replicate_statistic);
        if (first + count - 1 == replicate_count)
            // The last replicate's sums stay behind, as the reference leaves them.
            for (int i = 1; i <= marker_count; ++i) {
                arrays.score_sum[i] = scratch.batch_sum[count][i];
                arrays.score_square_sum[i] = scratch.batch_square_sum[count][i];
            }
        const long long finished = done += count;
        if (worker == 0) show_progress(progress, "replicates", finished, replicate_count);
    });
    show_progress(progress, "replicates", replicate_count, replicate_count);
    // The generator where its 2 F R draws leave it.
    random = advance_random_state(random, 2LL * family_count * replicate_count);
}

namespace {

// One tail's counts over blocks of replicates: for every marker, the
// replicates beyond its observed statistic plus half of those equal to it,
// and the same of each replicate's extreme over the markers against the
// observed extreme. `beyond(a, b)` is a > b for the upper tail and a < b for
// the lower; extremes start at `start`. Every count is a whole number or a
// half below 2^53, so adding the blocks' counts in any order gives the same
// double as counting one replicate after the other; each replicate's extreme
// still meets the markers in order.
struct tail_counts {
    dvector marker;  // [1..M]
    double overall = 0;
};

template <class Beyond>
tail_counts count_tail(const permutation_arrays& arrays, int marker_count, int replicate_count, double observed_extreme,
                       double start, Beyond beyond, dvector* extremes, work_team* team) {
    constexpr int block = 1024;
    const int blocks = (replicate_count + block - 1) / block;
    matrix counts(1, std::max(1, blocks), 0, marker_count);  // [b][i], the overall count at i = 0
    for_each_item(team, 1, blocks, 1, [&](int b, int) {
        const int first = (b - 1) * block + 1, last = std::min(replicate_count, b * block);
        double extreme[block];
        std::fill_n(extreme, last - first + 1, start);
        for (int i = 1; i <= marker_count; ++i) {
            const double observed = arrays.observed_statistic[i];
            const double* statistic = arrays.replicate_statistic.row_data(i);
            double count = 0;
            for (int r = first; r <= last; ++r) {
                const double value = statistic[r - 1];
                if (beyond(value, observed))
                    count += 1;
                else if (value == observed)
                    count += 0.5;
                if (beyond(value, extreme[r - first])) extreme[r - first] = value;
            }
            counts[b][i] = count;
        }
        double overall = 0;
        for (int r = first; r <= last; ++r) {
            const double value = extreme[r - first];
            if (beyond(value, observed_extreme))
                overall += 1;
            else if (value == observed_extreme)
                overall += 0.5;
            if (extremes != nullptr) (*extremes)[r] = value;
        }
        counts[b][0] = overall;
    });
    tail_counts total{dvector(1, marker_count), 0};
    for (int b = 1; b <= blocks; ++b) {
        for (int i = 1; i <= marker_count; ++i) total.marker[i] += counts[b][i];
        total.overall += counts[b][0];
    }
    return total;
}

}  // namespace

double count_pvalues(double observed_maximum, int marker_count, int replicate_count, permutation_arrays& arrays,
                     dvector& marker_pvalue, work_team* team) {
    const tail_counts counts = count_tail(
        arrays, marker_count, replicate_count, observed_maximum, -1000.0, [](double a, double b) { return a > b; },
        &arrays.replicate_maximum, team);
    for (int i = 1; i <= marker_count; ++i) marker_pvalue[i] = counts.marker[i] / replicate_count;
    return counts.overall / replicate_count;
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
                         const permutation_arrays& arrays, lower_tail& tail, work_team* team) {
    const tail_counts counts = count_tail(
        arrays, marker_count, replicate_count, observed_minimum, 1000.0, [](double a, double b) { return a < b; },
        nullptr, team);
    for (int i = 1; i <= marker_count; ++i) tail.marker_pvalue[i] = counts.marker[i] / replicate_count;
    tail.overall_pvalue = counts.overall / replicate_count;
}

double permutation_test(const family_scores& scores, int family_count, int marker_count, int replicate_count,
                        random_state& random, permutation_arrays& arrays, dvector& marker_pvalue,
                        sharing_method method, progress_meter* progress, lower_tail* lower, work_team* team) {
    const double observed_maximum = observed_statistics(scores, family_count, marker_count, arrays, team);
    if (method == sharing_method::fast)
        draw_replicates(scores, family_count, marker_count, replicate_count, random, arrays, progress, team);
    else
        draw_replicates_reference(scores, family_count, marker_count, replicate_count, random, arrays);
    clear_progress(progress);
    if (lower != nullptr) {
        for (int i = 1; i <= marker_count; ++i) lower->statistic[i] = arrays.observed_statistic[i];
        count_lower_pvalues(observed_minimum(arrays, marker_count), marker_count, replicate_count, arrays, *lower, team);
    }
    return count_pvalues(observed_maximum, marker_count, replicate_count, arrays, marker_pvalue, team);
}

}  // namespace hapshare
