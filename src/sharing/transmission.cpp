#include "sharing/transmission.h"

#include "numeric/coding.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

// Whether the child carries P and Q, either way round; P is compared first in
// each orientation, Q only when P matched.
bool child_carries(int_row p, int_row q, int_row child_a, int_row child_b, int marker_count) {
    if (int_vector_equal(p, child_a, marker_count) && int_vector_equal(q, child_b, marker_count)) return true;
    return int_vector_equal(p, child_b, marker_count) && int_vector_equal(q, child_a, marker_count);
}

[[noreturn]] void untransmitted_child(const family_store& store, int family, int child, const std::string& data_file) {
    std::string where = "child " + std::to_string(child) + " of family " + std::to_string(family);
    if (store.first_line.size() >= family)
        where += " (father on line " + std::to_string(store.first_line[family]) + " of " + data_file + ")";
    else
        where += " of " + data_file;
    stop_run("internal error in the sharing test: " + where +
                 " does not carry one of its father's and one of its mother's phased haplotypes\n",
             1);
}

}  // namespace

transmission_arrays make_transmission_arrays(int family_count, int max_children, int marker_count) {
    transmission_arrays t;
    t.paternal_transmitted = child_rows(family_count, max_children, marker_count);
    t.paternal_nontransmitted = child_rows(family_count, max_children, marker_count);
    t.maternal_transmitted = child_rows(family_count, max_children, marker_count);
    t.maternal_nontransmitted = child_rows(family_count, max_children, marker_count);
    return t;
}

void find_transmissions(const family_store& store, int marker_count, const std::string& data_file,
                        transmission_arrays& haplotypes, work_team* team) {
    // The four cases in the order they are tried: which haplotype of the father
    // and of the mother is tested as transmitted. The lowest matching case wins
    // when a parent's two haplotypes are equal or the parents share one.
    struct pairing {
        bool father_second;
        bool mother_second;
    };
    constexpr pairing cases[4] = {{false, false}, {false, true}, {true, false}, {true, true}};

    const int m = marker_count;
    for_each_item(team, 1, store.family_count, 64, [&](int f, int) {
        const int_row father_a = store.father_a[f], father_b = store.father_b[f];
        const int_row mother_a = store.mother_a[f], mother_b = store.mother_b[f];
        for (int c = 1; c <= store.child_count[f]; ++c) {
            const int_row child_a = store.child_a[f][c], child_b = store.child_b[f][c];
            bool found = false;
            for (const pairing& p : cases) {
                const int_row pt = p.father_second ? father_b : father_a;
                const int_row pn = p.father_second ? father_a : father_b;
                const int_row mt = p.mother_second ? mother_b : mother_a;
                const int_row mn = p.mother_second ? mother_a : mother_b;
                if (!child_carries(pt, mt, child_a, child_b, m)) continue;
                haplotypes.paternal_transmitted.set(f, c, pt);
                haplotypes.paternal_nontransmitted.set(f, c, pn);
                haplotypes.maternal_transmitted.set(f, c, mt);
                haplotypes.maternal_nontransmitted.set(f, c, mn);
                found = true;
                break;
            }
            if (!found) untransmitted_child(store, f, c, data_file);
        }
    });
}

}  // namespace hapshare
