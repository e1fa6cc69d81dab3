#pragma once
// Writing a `parameters` file that read_parameters reads back: the layout is
// defined here once for every program that writes one (the converter and the
// generator), beside the reader that depends on it.
#include <string>
#include <vector>

namespace hapshare {

struct parameters_values {
    std::string title;  // line 1, free text
    int analysis_mode = 2;
    std::string data_file;
    std::string output_file;
    int trait_mode = 0;
    std::vector<long long> positions;  // base pairs, one per marker
    std::vector<int> allele_counts;    // one per marker
    int replicate_count = 1000;
    int person_count = 0;
    int segment_length = 4;
    int merge_switch = 0;
    double rare_cutoff = 0.05;  // written whatever merge_switch says
};

// The 24 lines, each value preceded by a line naming it.
std::string parameters_text(const parameters_values& values);

// The shortest text that reads back as the same double.
std::string shortest_real_text(double value);

}  // namespace hapshare
