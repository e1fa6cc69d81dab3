#pragma once
// The bar chart of the haplotype frequencies of the report, one bar per
// haplotype in report order (not sorted), each labelled with its alleles.
#include <string>
#include <vector>

#include "plot/plot_inputs.h"

namespace hapshare::plot {

// The allele strings of the haplotypes, marker 1 first, in the original
// alleles when the markers file names them and in allele codes otherwise.
// Every marker keeps one column across all strings: when every allele is a
// single character the characters stand side by side ("0110", in groups of
// five past eight markers: "01101 10"), otherwise each
// marker's column is padded to its widest allele and columns are separated
// by one blank.
std::vector<std::string> haplotype_labels(const run_results& results, const std::vector<marker_info>& markers);

std::string frequency_plot_svg(const plot_inputs& inputs);

}  // namespace hapshare::plot
