#pragma once
// Which of each parent's two haplotypes every child received: the family
// store's own rows, not copies (at a few thousand families copies would fill
// megabytes of fresh pages before the test could start), so the store must
// outlive the arrays unchanged.
#include <string>

#include "driver/family_store.h"
#include "numeric/coding.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"

namespace hapshare {

// One role's row for every child: [f][c] is the store's row (markers 1..M) of
// the parent's haplotype that child c of family f received (or did not).
class child_rows {
public:
    child_rows() = default;
    child_rows(int family_count, int max_children, int marker_count)
        : rows_(1, family_count, 1, max_children), marker_count_(marker_count) {}

    class family {
    public:
        family(ranged_view<const int* const> rows, int marker_count) : rows_(rows), marker_count_(marker_count) {}
        int_row operator[](int c) const { return {rows_[c], 1, marker_count_}; }

    private:
        ranged_view<const int* const> rows_;
        int marker_count_;
    };
    family operator[](int f) const { return {rows_[f], marker_count_}; }
    void set(int f, int c, int_row row) { rows_[f][c] = row.data(); }

private:
    index_matrix<const int*> rows_;  // [1..F][1..max_children]: the row's marker 1
    int marker_count_ = 0;
};

// For child c of family f, the father's and the mother's haplotype it
// received (transmitted) and the other one (non-transmitted). Slots of
// children beyond child_count[f] stay unset.
struct transmission_arrays {
    child_rows paternal_transmitted;
    child_rows paternal_nontransmitted;
    child_rows maternal_transmitted;
    child_rows maternal_nontransmitted;
};

transmission_arrays make_transmission_arrays(int family_count, int max_children, int marker_count);

// Fills `haplotypes` from the phased family store, children in family order.
// Each child takes the first of the pairings (father_a, mother_a),
// (father_a, mother_b), (father_b, mother_a), (father_b, mother_b) that it
// carries, in either orientation of child_a and child_b. A child carrying none
// of them is an internal fault (the phasing always gives one); it ends the run
// with status 1 naming the family, the child and `data_file` (the first such
// child in family order, with or without a team sharing out the families).
void find_transmissions(const family_store& store, int marker_count, const std::string& data_file,
                        transmission_arrays& haplotypes, work_team* team = nullptr);

}  // namespace hapshare
