// Renumbering replaces each group member once through a table of new
// numbers; the sequence it stands for renumbers haplotype by haplotype,
// h = 1..H, every member equal to h becoming h - d (d merged haplotypes below
// h). The two must give the same tables and groups on any merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "merge/merge_steps.h"

namespace hapshare {
namespace {

// Reference version that the test holds against renumber_haplotypes. It walks h upward and moves
// each surviving haplotype down by d, so with H = 5 and merged {2, 4}, 3 becomes 2 and 5 becomes
// 3. Upward order matters twice: slot h - d has already been read when it is overwritten, and a
// member changed to h - d is below every later h, so it is not renumbered again. The list is taken
// by value because the function sorts it.
void renumber_one_haplotype_at_a_time(merge_table& t, std::vector<int> merged, int marker_count) {
    std::sort(merged.begin(), merged.end());
    int d = 0;
    for (int h = 1; h <= t.haplotype_count; ++h) {
        // d is both the count of merged haplotypes below h and the index of the next one to look
        // for, which works only on a sorted list without repeats. A merged h is skipped without
        // touching the groups, so no member may still name it by this point.
        if (d < static_cast<int>(merged.size()) && merged[static_cast<std::size_t>(d)] == h) {
            ++d;
            continue;
        }
        t.frequency[h - d] = t.frequency[h];
        for (int j = 1; j <= marker_count; ++j) t.rows[h - d][j] = t.rows[h][j];
        for (std::size_t f = 1; f < t.groups.size(); ++f)
            for (compatible_group& g : t.groups[f])
                for (int* member : {&g.father_1, &g.father_2, &g.mother_1, &g.mother_2})
                    if (*member == h) *member = h - d;
    }
    // Lowered only after the loop, whose bound reads it.
    t.haplotype_count -= static_cast<int>(merged.size());
}

TEST(GroupRewrite, RenumberingMatchesOneHaplotypeAtATime) {
    std::mt19937 generator(11);
    const int m = 2;
    for (int trial = 0; trial < 300; ++trial) {
        const int h_count = 2 + static_cast<int>(generator() % 30);
        const int families = 1 + static_cast<int>(generator() % 5);
        merge_table fast, slow;
        for (merge_table* t : {&fast, &slow}) {
            t->haplotype_count = h_count;
            t->rows = int_matrix(1, h_count, 1, m);
            t->frequency = dvector(1, h_count);
            t->groups.assign(static_cast<std::size_t>(families) + 1, {});
        }
        // A random merge: some haplotypes absorbed, each into one that is not.
        std::vector<int> kept, merged;
        // Haplotype 1 is kept without a draw, so kept is never empty and the modulo by its size
        // below is defined. merged may be empty; then nothing should change.
        for (int h = 1; h <= h_count; ++h) (h == 1 || generator() % 3 != 0 ? kept : merged).push_back(h);
        // The list reaches renumber_haplotypes in no particular order, so the comparison also
        // covers merges not listed by ascending number.
        std::shuffle(merged.begin(), merged.end(), generator);
        merge_choice choice;
        choice.merge_map = int_vector(1, h_count);
        choice.merged = int_vector(1, static_cast<int>(merged.size()));
        choice.merged_count = static_cast<int>(merged.size());
        // Every haplotype first maps to itself, then the merged ones are redirected. Their targets
        // come from kept, so one lookup ends at a surviving number and no chain has to be
        // followed.
        for (int h = 1; h <= h_count; ++h) choice.merge_map[h] = h;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            choice.merged[static_cast<int>(i) + 1] = merged[i];
            choice.merge_map[merged[i]] = kept[generator() % kept.size()];
        }
        for (int h = 1; h <= h_count; ++h) {
            const double p = static_cast<double>(generator() % 1000) / 1000;
            for (merge_table* t : {&fast, &slow}) {
                t->frequency[h] = p;
                // The row spells out the haplotype's old number, so a row moved to the wrong slot
                // shows up in the comparison.
                t->rows[h][1] = h;
                t->rows[h][2] = -h;
            }
        }
        for (int f = 1; f <= families; ++f) {
            const int groups = 1 + static_cast<int>(generator() % 6);
            for (int k = 0; k < groups; ++k) {
                compatible_group g;
                for (int* member : {&g.father_1, &g.father_2, &g.mother_1, &g.mother_2})
                    *member = 1 + static_cast<int>(generator() % static_cast<unsigned>(h_count));
                fast.groups[static_cast<std::size_t>(f)].push_back(g);
            }
        }
        // Mapping comes before the copy, so both tables start from the same groups and no member
        // names a merged haplotype, as the one-by-one version requires.
        map_group_members(fast.groups, choice.merge_map);
        slow.groups = fast.groups;

        renumber_haplotypes(fast, choice, m);
        renumber_one_haplotype_at_a_time(slow, merged, m);
        ASSERT_EQ(fast.haplotype_count, slow.haplotype_count);
        // Only the slots up to the new count are compared; those above it still hold what was
        // there before the move.
        for (int h = 1; h <= fast.haplotype_count; ++h) {
            ASSERT_EQ(fast.frequency[h], slow.frequency[h]);
            ASSERT_EQ(fast.rows[h][1], slow.rows[h][1]);
            ASSERT_EQ(fast.rows[h][2], slow.rows[h][2]);
        }
        for (std::size_t f = 1; f < fast.groups.size(); ++f)
            for (std::size_t k = 0; k < fast.groups[f].size(); ++k) {
                const compatible_group &a = fast.groups[f][k], &b = slow.groups[f][k];
                ASSERT_EQ((std::vector<int>{a.father_1, a.father_2, a.mother_1, a.mother_2}),
                          (std::vector<int>{b.father_1, b.father_2, b.mother_1, b.mother_2}));
            }
    }
}

}  // namespace
}  // namespace hapshare
