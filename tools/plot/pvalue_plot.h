#pragma once
// The regional plot: -log10 p of every marker against its position, for the
// upper tail p and for the lower tail: from the results table when the run
// wrote one, else 1 - p.
#include <string>

#include "plot/plot_inputs.h"

namespace hapshare::plot {

struct plotted_pvalue {
    double height = 0;      // -log10 of the value drawn
    bool at_floor = false;  // the p-value was 0 and is drawn at 1/(2R)
};

// A p-value of 0 says only that no replicate reached the observed statistic;
// it is drawn at 1/(2R), the smallest non-zero p-value R replicates can give.
plotted_pvalue plot_height(double p, int replicate_count);

// The other tail without the results table: replicates below the observed
// statistic plus half the ties, which is 1 - p since ties count one half on
// both sides.
double other_tail(double p);

// A p-value as printed, without trailing zeros ("0.09", "0.0005", "1").
std::string short_pvalue(double p);

std::string pvalue_plot_svg(const plot_inputs& inputs);

}  // namespace hapshare::plot
