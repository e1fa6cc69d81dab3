#pragma once
// The charts of a scan, drawn from its markers.tsv and windows.tsv.
//
// The scan plot: one panel per chromosome, in the order windows.tsv first
// names them, positions in Mb. Every window that ran is a bar across its span
// at -log10 of its two-sided overall p-value, red when its scan-wide
// two-sided p-value is 0.05 or less; its scan-wide two-sided p-value is a
// diamond at its midpoint; every marker row of markers.tsv is a small point
// at -log10 of its two-sided p-value; a window that failed is a cross on the
// axis. A dashed line marks p = 0.05: read the diamonds against it for
// family-wise error over the scan. Hover texts give the SNP ids and values.
// A p-value of 0 (no replicate reached the observed statistic) is drawn as an
// open triangle at the top of the axis, since the tables do not give the
// replicate count that bounds it.
//
// The QQ plot: the windows' two-sided overall p-values, sorted, against their
// expected values under no effect, with the genomic inflation factor.
#include <string>

#include "scan/scan_tables.h"

namespace hapshare::plot {

// -log10 p as the scan's charts draw it; p = 0 is marked to be drawn at the top.
struct scan_height {
    double height = 0;
    bool at_top = false;
};
scan_height scan_plot_height(double p);

std::string scan_plot_svg(const scan::scan_tables& tables);

// Needs at least one window that ran.
std::string qq_plot_svg(const scan::scan_tables& tables);

// Writes PREFIX.svg (the scan plot) and PREFIX.qq.svg (the QQ plot) and
// returns what it wrote, a line each: "wrote PREFIX.svg (W windows, F
// failed)" and "wrote PREFIX.qq.svg (N windows, lambda L)". Ends the run
// (status 1) when no window ran: there is nothing to draw.
std::string write_scan_plots(const scan::scan_tables& tables, const std::string& prefix);

}  // namespace hapshare::plot
