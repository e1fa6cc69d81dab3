#pragma once
// A small valid run (two families, two markers, the test on) that the
// driver's tests edit line by line.
#include <string>
#include <vector>

namespace hapshare::testing {

inline std::vector<std::string> small_run_parameters() {
    return {"hapshare test run", "analysis mode", "2", "files", "ped.txt out.txt", "trait mode", "0",
            "markers", "2", "positions", "100000 200000", "alleles", "2 2", "replicates", "10",
            "persons", "7", "segment", "length", "2", "merge", "0"};
}

inline const std::vector<std::string> small_run_pedigree = {
    "fam id fa mo trait alleles",  "1 1 0 0 0 0 1 0 1", "1 2 0 0 0 0 0 1 1",   "1 3 1 2 1.5 0 0 0 1",
    "2 4 0 0 0 1 1 0 0",           "2 5 0 0 0 0 1 0 1", "2 6 4 5 2.0 0 1 0 0", "2 7 4 5 -1.0 1 1 0 1"};

inline std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace hapshare::testing
