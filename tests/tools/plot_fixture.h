#pragma once
// A small finished run for the plot tests: 2 markers (the second with 13
// alleles, so a two-digit code appears), 3 haplotypes, 2 families and R = 4
// replicates, so that p-values are multiples of 1/8.
#include <sstream>
#include <string>
#include <vector>

#include "plot/plot_command.h"
#include "test_support.h"

namespace hapshare::plot::testing {

inline std::vector<std::string> fixture_parameters() {
    return {"plot test run", "analysis mode", "2", "files", "ped.txt results.txt", "trait mode", "0",
            "markers", "2", "positions", "100000 150000", "alleles", "2 13", "replicates", "4",
            "persons", "7", "segment", "length", "2", "merge", "0"};
}

// Written as the run writes it: "%12d  ", "%1d " per marker, "  %f"; the
// p-value block after two empty lines.
inline const std::string fixture_results =
    "No. of total haplotypes:\n"
    " 3\n"
    "Haplotype No.      frequency\n"
    "           1  0 1   0.500000\n"
    "           2  1 12   0.375000\n"
    "           3  0 0   0.125000\n"
    "Then following are the family No. and the number of compatable haplotype groups;\n"
    " Next line: the haplotype numbers of father and mother in each compatable group\n"
    "1 1\n"
    "   1    2    1    3\n"
    "2 2\n"
    "   1    1    2    3\n"
    "   1    3    2    1\n"
    "\n"
    "\n"
    "The pvalues of the tests\n"
    "\n"
    "1th marker  0.000000\n"
    "2th marker  0.875000\n"
    "Overall     0.125000\n";

// The results table of that run, as hapshare writes it beside results.txt.
// The overall lower tail comes from the minimum over markers, so it is not
// 1 - 0.125.
inline std::vector<std::string> fixture_table_lines() {
    return {"marker\tposition\tstatistic\tp_upper\tp_lower\tp_two_sided",
            "1\t100000\t0.61237243569579447\t0.000000\t1.000000\t0.000000",
            "2\t150000\t-0.40824829046386302\t0.875000\t0.125000\t0.250000",
            "overall\t\t\t0.125000\t0.375000\t0.250000"};
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

inline void write_fixture(const hapshare::testing::temp_dir& dir) {
    dir.write("parameters", joined(fixture_parameters()));
    dir.write("results.txt", fixture_results);
}

// hapshare-plot's command run in process: its status and both streams.
struct command_result {
    int status;
    std::string out, err;
};

inline command_result run_plot(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = run_plot_command(args, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace hapshare::plot::testing
