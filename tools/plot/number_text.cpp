#include "plot/number_text.h"

#include <cstdio>

namespace hapshare::plot {

std::string six_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::string base_pairs(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g bp", value);
    return text;
}

}  // namespace hapshare::plot
