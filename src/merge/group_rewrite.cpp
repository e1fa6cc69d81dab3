// Rewriting the families' groups for the merged table.
#include <algorithm>

#include "merge/merge_steps.h"
#include "numeric/coding.h"
#include "numeric/sorting.h"

namespace hapshare {

namespace {

bool same_members(const compatible_group& a, const compatible_group& b) {
    return a.father_1 == b.father_1 && a.father_2 == b.father_2 && a.mother_1 == b.mother_1 &&
           a.mother_2 == b.mother_2;
}

template <class Renumber>
void renumber_members(family_group_lists& groups, Renumber number) {
    for (std::size_t f = 1; f < groups.size(); ++f)
        for (compatible_group& g : groups[f]) {
            g.father_1 = number(g.father_1);
            g.father_2 = number(g.father_2);
            g.mother_1 = number(g.mother_1);
            g.mother_2 = number(g.mother_2);
        }
}

}  // namespace

void map_group_members(family_group_lists& groups, ranged_view<const int> merge_map) {
    renumber_members(groups, [&](int m) { return merge_map[m]; });
}

void remove_duplicate_groups(family_group_lists& groups) {
    for (std::size_t f = 1; f < groups.size(); ++f) {
        std::vector<compatible_group>& list = groups[f];
        // Groups with the same haplotypes in another order are different
        // phase hypotheses and stay.
        for (std::size_t k = 1; k < list.size();) {
            const auto earlier_end = list.begin() + static_cast<std::ptrdiff_t>(k);
            const bool repeated = std::any_of(list.begin(), earlier_end,
                                              [&](const compatible_group& g) { return same_members(g, list[k]); });
            if (repeated)
                list.erase(earlier_end);  // the next group moves up and is examined next
            else
                ++k;
        }
    }
}

void renumber_haplotypes(merge_table& t, merge_choice& choice, int marker_count) {
    const int h_count = t.haplotype_count;
    const int k_count = choice.merged_count;
    const ranged_view<int> merged(choice.merged.data(), 1, k_count);
    sort_ints(merged, k_count);

    int_vector new_number(1, h_count);
    int dropped = 0;  // merged haplotypes numbered below h
    for (int h = 1; h <= h_count; ++h) {
        if (dropped < k_count && merged[dropped + 1] == h) {
            ++dropped;
            new_number[h] = 0;  // no group refers to it any more
            continue;
        }
        const int to = h - dropped;
        t.frequency[to] = t.frequency[h];
        int_vector_copy(t.rows[h], t.rows[to], marker_count);
        new_number[h] = to;
    }
    t.haplotype_count = h_count - k_count;
    // Renumbering h to h - d while h rises would never meet a member twice
    // (h - d is at most h, so a renumbered member is never matched again), so
    // replacing each member once by its new number gives the same groups.
    renumber_members(t.groups, [&](int m) { return new_number[m]; });
}

}  // namespace hapshare
