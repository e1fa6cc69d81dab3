#pragma once
// Names, positions and original alleles of a run's markers, for labels.
#include <string>
#include <vector>

#include "driver/run_parameters.h"

namespace hapshare::plot {

struct marker_info {
    std::string name;                      // empty when only the number is known
    double position_bp = 0;                // base pairs, as the user gave them
    std::vector<std::string> allele_name;  // original allele of code c at [c]; empty when unknown
    int file_line = 0;                     // first line of the marker in a markers file (0: from parameters)
};

// The markers of a `parameters` file: positions back in base pairs, no names.
std::vector<marker_info> markers_from_parameters(const run_parameters& params);

// A markers file: one marker per line, "id position", in run order. The
// allele table hapshare-prepare writes (id, position, code, allele: one line
// per allele, a marker's lines together) is read as the same list with the
// original alleles filled in. Blank lines and lines starting with '#' are
// skipped, and so is a first line whose second column is not a number (a
// header). Faults end the run with one line naming the file and line.
std::vector<marker_info> read_marker_file(const std::string& path);
std::vector<marker_info> parse_marker_file(const std::string& path, const std::string& text);

// "rs12 (marker 3)" or "marker 3"; `number` is 1-based.
std::string marker_label(const marker_info& marker, int number);

}  // namespace hapshare::plot
