#pragma once
// The command line of hapshare-plot.
#include <ostream>
#include <string>
#include <vector>

namespace hapshare::plot {

// Runs hapshare-plot with `args` (without the program name): writes the two
// SVG files and names them on `out`, or prints one line on `err`. Returns the
// exit status: 0 done, 1 a fault in the files, 2 a fault in the command line.
int run_plot_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hapshare::plot
