#pragma once
// What the `parameters` file says about a run.
#include <string>
#include <vector>

#include "numeric/index_arrays.h"

namespace hapshare {

struct run_parameters {
    int analysis_mode = 0;   // 2 runs the association test
    std::string data_file;   // pedigree file
    std::string output_file; // haplotype report, then the p-value block
    int trait_mode = 0;      // 0 centres the children's traits
    int marker_count = 0;    // M
    dvector position;        // [1..M], file value / 100000 (made relative to marker 1 by the driver)
    std::vector<std::string> position_text;  // [0..M-1], each position's word as written, for the results table
    int_vector allele_count; // [1..M]
    int replicate_count = 0;
    int person_count = 0;    // person lines of the pedigree file
    int segment_length = 0;
    int merge_switch = 0;    // 1 merges rare haplotypes
    double rare_cutoff = 0;  // read only when merge_switch == 1
};

}  // namespace hapshare
