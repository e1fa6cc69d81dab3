#include "haplo/phase_assignment.h"

#include "numeric/coding.h"

namespace hapshare {

namespace {

void choose_parents(const int_matrix& rows, ranged_view<const double> frequency, const family_group_lists& groups,
                    family_store& s, int m, work_team* team) {
    for_each_item(team, 1, s.family_count, 16, [&](int f, int) {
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
    });
}

void settle_children(family_store& s, int m, work_team* team) {
    for_each_item(team, 1, s.family_count, 16, [&](int f, int) {
        const ranged_view<const int> pairings[4][2] = {{s.father_a[f], s.mother_a[f]},
                                                       {s.father_a[f], s.mother_b[f]},
                                                       {s.father_b[f], s.mother_a[f]},
                                                       {s.father_b[f], s.mother_b[f]}};
        for (int c = 1; c <= s.child_count[f]; ++c) {
            const ranged_view<int> a = s.child_a[f][c], b = s.child_b[f][c];
            // Raising the tolerance t from 0 (every marker adds at most 2
            // mismatches, so t = 2M always succeeds) takes, at the smallest t
            // any pairing meets, the first that meets it: the first pairing
            // with the fewest mismatches, found here in one pass.
            int chosen = 0, fewest = 2 * m + 1;
            for (int k = 0; k < 4 && fewest > 0; ++k) {
                const int d = genotype_distance_capped(pairings[k][0], pairings[k][1], a, b, m, fewest - 1);
                if (d < fewest) fewest = d, chosen = k;
            }
            int_vector_copy(pairings[chosen][0], a, m);
            int_vector_copy(pairings[chosen][1], b, m);
        }
    });
}

}  // namespace

void assign_phases(const int_matrix& rows, ranged_view<const double> frequency, const family_group_lists& groups,
                   family_store& store, int marker_count, work_team* team) {
    // Each family's parents, then its children, depend on that family alone.
    double persons = 0;
    for (int f = 1; f <= store.family_count; ++f) persons += store.child_count[f] + 2;
    work_team* shared = team_for(team, persons * marker_count, 2e5);
    choose_parents(rows, frequency, groups, store, marker_count, shared);
    settle_children(store, marker_count, shared);
}

}  // namespace hapshare
