#pragma once
// Numbers as the plot's messages and labels print them.
#include <string>

namespace hapshare::plot {

// "%f": six decimals, the way the run prints p-values and frequencies.
std::string six_decimals(double value);

// "%.10g bp", a position in base pairs.
std::string base_pairs(double value);

// "10,206,903 bp", with thousands separated; a fraction of a base pair,
// should a file give one, keeps one decimal.
std::string format_position(double position_bp);

// "%.2f".
std::string two_decimals(double value);

}  // namespace hapshare::plot
