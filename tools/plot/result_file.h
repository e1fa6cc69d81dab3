#pragma once
// Reading a finished run's output file back: the haplotype report (the list of
// haplotypes with their frequencies; the family section is passed over) and
// the p-value block the run appends after it.
#include <string>
#include <vector>

namespace hapshare::plot {

struct report_haplotype {
    int number = 0;           // 1-based, as printed
    std::vector<int> allele;  // allele code of marker j at [j - 1]
    double frequency = 0;
};

struct run_results {
    int marker_count = 0;                      // M, from the report's header line
    std::vector<report_haplotype> haplotypes;  // in report order
    std::vector<double> marker_pvalue;         // p-value of marker i at [i - 1]
    double overall_pvalue = 0;
    int block_line = 0;  // line of "The pvalues of the tests"
};

// Parses `text` as the contents of the output file `path` (named in messages).
// A file without the p-value block, or with a cut-short one, ends the run with
// one line saying so; `analysis_mode` (from the run's parameters) tells a run
// that skipped the test from one that has not finished.
run_results parse_run_results(const std::string& path, const std::string& text, int analysis_mode);

// Reads the file and parses it; a missing file ends the run with one line.
run_results read_run_results(const std::string& path, int analysis_mode);

// A haplotype table alone, in the report's layout up to the family section:
// mergerare.txt, which the merging writes in that layout. No p-values.
run_results read_haplotype_table(const std::string& path);

}  // namespace hapshare::plot
