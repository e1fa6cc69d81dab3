#pragma once
// Small phased family stores for the sharing test, written as allele strings:
// "0110" is a haplotype over four markers with alleles 0, 1, 1, 0.
#include <string>
#include <vector>

#include "driver/family_store.h"
#include "driver/run_parameters.h"

namespace hapshare::testing {

struct child_spec {
    std::string child_a;  // normally the paternal haplotype
    std::string child_b;
    double trait = 0;
};

struct family_spec {
    std::string father_a, father_b, mother_a, mother_b;
    std::vector<child_spec> children;
};

// Every string must have the same length M; first_line[f] is set to 10 * f.
family_store make_store(const std::vector<family_spec>& families);

// Parameters with the given relative positions (M = their number) and R.
run_parameters make_test_parameters(const std::vector<double>& position, int replicate_count);

// The haplotype at [1..M] of a row, as an allele string.
std::string haplotype_text(ranged_view<const int> row, int marker_count);

}  // namespace hapshare::testing
