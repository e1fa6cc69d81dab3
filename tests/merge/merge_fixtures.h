/*
 * Builds the inputs that the merging tests share: run parameters, a store of one-child families,
 * and the fixed paragraph of the report. Tests fill chosen store rows through set_row, run the
 * code under test, and read rows back through row_of. Both helpers translate between vectors
 * counted from 0 and the store's markers counted from 1.
 */
#pragma once
// Small family stores and run parameters for the merging tests.
#include <string>
#include <vector>

#include "driver/family_store.h"
#include "driver/run_parameters.h"

namespace hapshare::testing {

// Parameters of a run over allele_count.size() markers that merges with
// `cutoff` and reads its report from report.txt.
inline run_parameters merge_parameters(const std::vector<int>& allele_count, double cutoff) {
    run_parameters p;
    p.output_file = "report.txt";
    p.marker_count = static_cast<int>(allele_count.size());
    p.allele_count = int_vector(1, p.marker_count);
    // Marker j takes entry j - 1 of the list: {3, 2} gives marker 1 three alleles and marker 2
    // two.
    for (int j = 1; j <= p.marker_count; ++j) p.allele_count[j] = allele_count[static_cast<std::size_t>(j - 1)];
    p.merge_switch = 1;
    p.rare_cutoff = cutoff;
    return p;
}

// F families of one child each, every allele 0.
inline family_store one_child_families(int family_count, int marker_count) {
    family_store s;
    s.family_count = family_count;
    s.max_children = 1;
    s.child_count = int_vector(1, family_count);
    for (int f = 1; f <= family_count; ++f) s.child_count[f] = 1;
    s.father_a = int_matrix(1, family_count, 1, marker_count);
    s.father_b = int_matrix(1, family_count, 1, marker_count);
    s.mother_a = int_matrix(1, family_count, 1, marker_count);
    s.mother_b = int_matrix(1, family_count, 1, marker_count);
    s.child_a = d3tensor(1, family_count, 1, 1, 1, marker_count);
    s.child_b = d3tensor(1, family_count, 1, 1, 1, marker_count);
    s.trait = matrix(1, family_count, 1, 1);
    return s;
}

inline std::vector<int> row_of(ranged_view<const int> row, int marker_count) {
    std::vector<int> values;
    for (int j = 1; j <= marker_count; ++j) values.push_back(row[j]);
    return values;
}

// Writes through the view into the store, starting at marker 1. The row must have at least
// values.size() markers; any further ones keep their values.
inline void set_row(ranged_view<int> row, const std::vector<int>& values) {
    for (std::size_t j = 0; j < values.size(); ++j) row[static_cast<int>(j) + 1] = values[j];
}

// Stands between the frequency table and the first family's line. Expected outputs are compared
// character by character, so spelling, spacing and both line ends count.
inline const std::string report_paragraph =
    "Then following are the family No. and the number of compatable haplotype groups;\n"
    " Next line: the haplotype numbers of father and mother in each compatable group\n";

}  // namespace hapshare::testing
