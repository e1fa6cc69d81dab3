// Choosing which rare haplotypes merge, and into which common ones.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "merge/merge_steps.h"
#include "numeric/coding.h"
#include "numeric/run_stop.h"
#include "numeric/sorting.h"

namespace hapshare {

namespace {

[[noreturn]] void stop_all_rare(double rare_cutoff) {
    const char* format =
        "no haplotype with frequencies more an %f\n The minmum haplotype frequency cut-off should be increased\n";
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, rare_cutoff)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, rare_cutoff);
    stop_run(text, 1);
}

// The common haplotype that absorbs rare haplotype r, or 0 for none: walking
// the distance order (nearest first, equal distances in the order the sort
// leaves them), the first common haplotype within merge_distance_limit, then
// any directly following one at the same distance with a strictly greater
// (current) frequency.
//
// r itself is passed over wherever it stands. In a report it is the only
// haplotype at distance 0 and so the order's first entry; passing over r
// rather than the first entry keeps a report with a repeated haplotype from
// skipping a common copy of r that the sort happened to put first.
int absorbing_haplotype(int r, const int_vector& distance, const int_vector& order,
                        ranged_view<const double> frequency, int h_count, double rare_cutoff) {
    int best = 0;
    int position = 1;
    for (; position <= h_count && best == 0; ++position) {
        const int k = order[position];
        if (k == r) continue;
        if (distance[k] > merge_distance_limit) return 0;  // all later ones are farther still
        if (frequency[k] >= rare_cutoff) best = k;
    }
    if (best == 0) return 0;
    // A rare haplotype met here never wins: its frequency is below the cut-off
    // and so below best's.
    for (; position <= h_count && distance[order[position]] == distance[best]; ++position) {
        const int k = order[position];
        if (frequency[k] > frequency[best]) best = k;
    }
    return best;
}

// absorbing_haplotype for r from its distances to every haplotype and their
// order, found here.
int absorbing_haplotype_by_order(const merge_table& t, int marker_count, int r, double rare_cutoff,
                                 int_vector& distance, int_vector& order) {
    const int h_count = t.haplotype_count;
    for (int k = 1; k <= h_count; ++k) distance[k] = int_vector_distance(t.rows[k], t.rows[r], marker_count);
    index_ints(distance, order, h_count);
    return absorbing_haplotype(r, distance, order, t.frequency, h_count, rare_cutoff);
}

// The rare haplotypes rarest first (frequency_order[1..rare_count]), and the
// merge map with every haplotype its own.
struct rare_list {
    int_vector frequency_order;
    int rare_count = 0;
};

rare_list start_choice(const merge_table& t, double rare_cutoff, merge_choice& choice) {
    const int h_count = t.haplotype_count;
    rare_list rare;
    rare.frequency_order = int_vector(1, h_count);
    index_reals(t.frequency, rare.frequency_order, h_count);
    choice.merge_map = int_vector(1, h_count);
    for (int h = 1; h <= h_count; ++h) choice.merge_map[h] = h;
    while (rare.rare_count < h_count && t.frequency[rare.frequency_order[rare.rare_count + 1]] < rare_cutoff)
        ++rare.rare_count;
    if (rare.rare_count == h_count) stop_all_rare(rare_cutoff);
    choice.merged = int_vector(1, rare.rare_count);
    return rare;
}

void record_merge(merge_table& t, merge_choice& choice, int r, int best) {
    choice.merged[++choice.merged_count] = r;
    choice.merge_map[r] = best;
    t.frequency[best] += t.frequency[r];
}

// The haplotypes' rows for the distances: one byte an allele when every
// allele lies in 0..255 (always so in a report of markers with at most 256
// alleles), whose absolute differences the processor sums 16 at a time.
struct packed_rows {
    bool packed = false;
    std::size_t stride = 0;
    std::vector<std::uint8_t> bytes;  // row h at (h - 1) * stride
    const std::uint8_t* row(int h) const { return bytes.data() + static_cast<std::size_t>(h - 1) * stride; }
};

packed_rows pack_rows(const merge_table& t, int marker_count) {
    packed_rows out;
    for (int h = 1; h <= t.haplotype_count; ++h)
        for (int j = 1; j <= marker_count; ++j)
            if (t.rows[h][j] < 0 || t.rows[h][j] > 255) return out;
    out.packed = true;
    out.stride = static_cast<std::size_t>(marker_count);
    out.bytes.resize(out.stride * static_cast<std::size_t>(t.haplotype_count));
    for (int h = 1; h <= t.haplotype_count; ++h)
        for (int j = 1; j <= marker_count; ++j)
            out.bytes[static_cast<std::size_t>(h - 1) * out.stride + static_cast<std::size_t>(j - 1)] =
                static_cast<std::uint8_t>(t.rows[h][j]);
    return out;
}

// The distance of two rows when it is at most `bound`; some number above
// `bound` otherwise (the sum is given up once past it).
int bounded_distance(const std::uint8_t* a, const std::uint8_t* b, int n, int bound) {
    int total = 0;
    constexpr int chunk = 64;
    for (int start = 0; start < n; start += chunk) {
        const int end = std::min(n, start + chunk);
        unsigned part = 0;
        for (int i = start; i < end; ++i) part += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        total += static_cast<int>(part);
        if (total > bound) return total;
    }
    return total;
}

int bounded_distance(ranged_view<const int> a, ranged_view<const int> b, int n, int bound) {
    int total = 0;
    constexpr int chunk = 64;
    for (int start = 1; start <= n; start += chunk) {
        const int end = std::min(n, start + chunk - 1);
        for (int i = start; i <= end; ++i) total += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        if (total > bound) return total;
    }
    return total;
}

}  // namespace

merge_choice choose_merges(merge_table& t, int marker_count, double rare_cutoff, work_team* team) {
    merge_choice choice;
    const rare_list rare = start_choice(t, rare_cutoff, choice);
    const int h_count = t.haplotype_count;

    // Which haplotype absorbs r depends on the frequencies only among the
    // common haplotypes nearest to r: the first common one in the distance
    // order lies at the smallest distance d of any common one (when d is
    // within the limit), and the walk then takes the most frequent of those
    // at d, the first in the order among equally frequent ones. The common
    // haplotypes stay common (their frequencies only grow) and the rare ones
    // keep theirs, so these nearest common ones are found for every rare
    // haplotype at once, side by side; the merges then follow one after the
    // other, rarest first, as ever. Only a tie of the largest frequency
    // among them needs the distance order itself.
    std::vector<int> common;
    for (int h = 1; h <= h_count; ++h)
        if (t.frequency[h] >= rare_cutoff) common.push_back(h);
    const packed_rows rows = pack_rows(t, marker_count);
    std::vector<std::vector<int>> nearest(static_cast<std::size_t>(rare.rare_count) + 1);
    for_each_item(team, 1, rare.rare_count, 8, [&](int i, int) {
        const int r = rare.frequency_order[i];
        std::vector<int>& found = nearest[static_cast<std::size_t>(i)];
        int best = merge_distance_limit;
        for (const int k : common) {
            if (k == r) continue;
            const int d = rows.packed ? bounded_distance(rows.row(k), rows.row(r), marker_count, best)
                                      : bounded_distance(t.rows[k], t.rows[r], marker_count, best);
            if (d < best) found.clear();
            if (d <= best) {
                best = d;
                found.push_back(k);
            }
        }
    });

    int_vector distance, order;  // for a tie
    for (int i = 1; i <= rare.rare_count; ++i) {
        const int r = rare.frequency_order[i];
        const std::vector<int>& found = nearest[static_cast<std::size_t>(i)];
        if (found.empty()) continue;  // stays in the table with its own frequency
        int best = found.front();
        int ties = 1;
        for (std::size_t n = 1; n < found.size(); ++n) {
            const int k = found[n];
            if (t.frequency[k] > t.frequency[best]) {
                best = k;
                ties = 1;
            } else if (t.frequency[k] == t.frequency[best]) {
                ++ties;
            }
        }
        if (ties > 1) {
            if (distance.hi() != h_count) {
                distance = int_vector(1, h_count);
                order = int_vector(1, h_count);
            }
            best = absorbing_haplotype_by_order(t, marker_count, r, rare_cutoff, distance, order);
        }
        record_merge(t, choice, r, best);
    }
    return choice;
}

merge_choice choose_merges_in_turn(merge_table& t, int marker_count, double rare_cutoff) {
    merge_choice choice;
    const rare_list rare = start_choice(t, rare_cutoff, choice);
    int_vector distance(1, t.haplotype_count), order(1, t.haplotype_count);
    for (int i = 1; i <= rare.rare_count; ++i) {
        const int r = rare.frequency_order[i];
        const int best = absorbing_haplotype_by_order(t, marker_count, r, rare_cutoff, distance, order);
        if (best != 0) record_merge(t, choice, r, best);
    }
    return choice;
}

}  // namespace hapshare
