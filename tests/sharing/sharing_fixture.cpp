/*
 * Turns allele strings and plain vectors into the 1-based arrays of the sharing code, and rows
 * back into strings. make_store takes its sizes from the families before it copies their alleles
 * and traits, and make_test_parameters builds the run settings to go with them. haplotype_text
 * undoes the digit conversion of fill, so a row can be compared with the string it came from.
 */
#include "sharing_fixture.h"

#include <algorithm>

namespace hapshare::testing {

namespace {

void fill(ranged_view<int> row, const std::string& alleles) {
    for (std::size_t t = 0; t < alleles.size(); ++t) row[static_cast<int>(t) + 1] = alleles[t] - '0';
}

}  // namespace

family_store make_store(const std::vector<family_spec>& families) {
    family_store s;
    const int f_count = static_cast<int>(families.size());
    // The first family's father sets the number of markers, so the list of families must not be
    // empty.
    const int m = static_cast<int>(families.front().father_a.size());
    s.family_count = f_count;
    s.child_count = int_vector(1, f_count);
    s.first_line = int_vector(1, f_count);
    for (int f = 1; f <= f_count; ++f) {
        s.child_count[f] = static_cast<int>(families[f - 1].children.size());
        s.max_children = std::max(s.max_children, s.child_count[f]);
        s.first_line[f] = 10 * f;
    }
    // The counts above have to be in place by now, because the allocation gets its family sizes
    // from the store itself.
    allocate_family_arrays(s, m);
    for (int f = 1; f <= f_count; ++f) {
        const family_spec& family = families[f - 1];
        fill(s.father_a[f], family.father_a);
        fill(s.father_b[f], family.father_b);
        fill(s.mother_a[f], family.mother_a);
        fill(s.mother_b[f], family.mother_b);
        for (int c = 1; c <= s.child_count[f]; ++c) {
            fill(s.child_a[f][c], family.children[c - 1].child_a);
            fill(s.child_b[f][c], family.children[c - 1].child_b);
            s.trait[f][c] = family.children[c - 1].trait;
        }
    }
    return s;
}

run_parameters make_test_parameters(const std::vector<double>& position, int replicate_count) {
    run_parameters p;
    p.analysis_mode = 2;
    p.data_file = "ped.txt";
    p.marker_count = static_cast<int>(position.size());
    p.position = dvector(1, p.marker_count);
    for (int i = 1; i <= p.marker_count; ++i) p.position[i] = position[i - 1];
    p.replicate_count = replicate_count;
    return p;
}

std::string haplotype_text(ranged_view<const int> row, int marker_count) {
    std::string text;
    for (int t = 1; t <= marker_count; ++t) text += static_cast<char>('0' + row[t]);
    return text;
}

}  // namespace hapshare::testing
