#pragma once
// Which of each parent's two haplotypes every child received. The test reads
// only these copies, never the family store's allele arrays again.
#include <string>

#include "driver/family_store.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"

namespace hapshare {

// For child c of family f, full copies over markers 1..M of the father's and
// the mother's haplotype it received (transmitted) and of the other one
// (non-transmitted). Each array is [1..F][1..max_children][1..M]; slots of
// children beyond child_count[f] stay unwritten.
struct transmission_arrays {
    d3tensor paternal_transmitted;
    d3tensor paternal_nontransmitted;
    d3tensor maternal_transmitted;
    d3tensor maternal_nontransmitted;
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
