// Choosing which rare haplotypes merge, and into which common ones.
#include <algorithm>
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

}  // namespace

merge_choice choose_merges(merge_table& t, int marker_count, double rare_cutoff, work_team* team) {
    const int h_count = t.haplotype_count;
    int_vector frequency_order(1, h_count);
    index_reals(t.frequency, frequency_order, h_count);

    merge_choice choice;
    choice.merge_map = int_vector(1, h_count);
    for (int h = 1; h <= h_count; ++h) choice.merge_map[h] = h;

    int rare_count = 0;
    while (rare_count < h_count && t.frequency[frequency_order[rare_count + 1]] < rare_cutoff) ++rare_count;
    if (rare_count == h_count) stop_all_rare(rare_cutoff);

    choice.merged = int_vector(1, rare_count);
    // A rare haplotype's distances and their order depend on the rows alone,
    // so those of a batch of rare haplotypes are found side by side; the
    // merges, which change the frequencies the next choice reads, then follow
    // one after the other, rarest first, as ever.
    const int threads = team != nullptr ? team->size() : 1;
    const long long budget = (8LL << 20) / (8LL * std::max(1, h_count));  // batches within 8 MiB
    const int batch = threads == 1 ? 1 : static_cast<int>(std::clamp<long long>(budget, threads, 16LL * threads));
    std::vector<int_vector> distance, distance_order;
    for (int b = 0; b < std::min(batch, std::max(1, rare_count)); ++b) {
        distance.emplace_back(1, h_count);
        distance_order.emplace_back(1, h_count);
    }
    for (int first = 1; first <= rare_count; first += batch) {
        const int count = std::min(batch, rare_count - first + 1);
        for_each_item(team, 0, count - 1, 1, [&](int b, int) {
            const int r = frequency_order[first + b];
            int_vector& d = distance[static_cast<std::size_t>(b)];
            for (int k = 1; k <= h_count; ++k) d[k] = int_vector_distance(t.rows[k], t.rows[r], marker_count);
            index_ints(d, distance_order[static_cast<std::size_t>(b)], h_count);
        });
        for (int b = 0; b < count; ++b) {
            const int r = frequency_order[first + b];
            const int best = absorbing_haplotype(r, distance[static_cast<std::size_t>(b)],
                                                 distance_order[static_cast<std::size_t>(b)], t.frequency, h_count,
                                                 rare_cutoff);
            if (best == 0) continue;  // stays in the table with its own frequency
            choice.merged[++choice.merged_count] = r;
            choice.merge_map[r] = best;
            t.frequency[best] += t.frequency[r];
        }
    }
    return choice;
}

}  // namespace hapshare
