#include "haplo/phase_assignment.h"

#include "numeric/coding.h"

namespace hapshare {

namespace {

void choose_parents(const int_matrix& rows, ranged_view<const double> frequency, const family_group_lists& groups,
                    family_store& s, int m) {
    for (int f = 1; f <= s.family_count; ++f) {
        double best_weight = -1;
        const compatible_group* chosen = nullptr;
        for (const compatible_group& g : groups[static_cast<std::size_t>(f)]) {
            const double w = group_weight(g, frequency);
            if (w > best_weight) {
                best_weight = w;
                chosen = &g;
            }
        }
        int_vector_copy(rows[chosen->father_1], s.father_a[f], m);
        int_vector_copy(rows[chosen->father_2], s.father_b[f], m);
        int_vector_copy(rows[chosen->mother_1], s.mother_a[f], m);
        int_vector_copy(rows[chosen->mother_2], s.mother_b[f], m);
    }
}

void settle_children(family_store& s, int m) {
    for (int f = 1; f <= s.family_count; ++f) {
        const ranged_view<const int> pairings[4][2] = {{s.father_a[f], s.mother_a[f]},
                                                       {s.father_a[f], s.mother_b[f]},
                                                       {s.father_b[f], s.mother_a[f]},
                                                       {s.father_b[f], s.mother_b[f]}};
        for (int c = 1; c <= s.child_count[f]; ++c) {
            const ranged_view<int> a = s.child_a[f][c], b = s.child_b[f][c];
            // Every marker adds at most 2 mismatches, so t = 2M always succeeds.
            for (int t = 0;; ++t) {
                int chosen = -1;
                for (int k = 0; k < 4 && chosen < 0; ++k)
                    if (genotype_distance_within(pairings[k][0], pairings[k][1], a, b, m, t)) chosen = k;
                if (chosen >= 0) {
                    int_vector_copy(pairings[chosen][0], a, m);
                    int_vector_copy(pairings[chosen][1], b, m);
                    break;
                }
            }
        }
    }
}

}  // namespace

void assign_phases(const int_matrix& rows, ranged_view<const double> frequency, const family_group_lists& groups,
                   family_store& store, int marker_count) {
    choose_parents(rows, frequency, groups, store, marker_count);
    settle_children(store, marker_count);
}

}  // namespace hapshare
