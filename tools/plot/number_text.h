#pragma once
// Numbers as the plot's messages and labels print them.
#include <string>

namespace hapshare::plot {

// "%f": six decimals, the way the run prints p-values and frequencies.
std::string six_decimals(double value);

// "%.10g bp", a position in base pairs.
std::string base_pairs(double value);

}  // namespace hapshare::plot
