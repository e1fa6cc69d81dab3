/*
 * Formats numbers as text for labels and messages. Three functions pass the value straight to
 * snprintf; format_position also groups the digits itself.
 */
#include "plot/number_text.h"

#include <cmath>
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

std::string format_position(double position_bp) {
    char text[64];
    // Whole values below 1e15 print without a decimal; others keep one.
    const bool whole = position_bp == std::round(position_bp) && std::fabs(position_bp) < 1e15;
    std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", std::fabs(position_bp));
    std::string digits = text;
    const std::size_t point = digits.find('.');
    // Starts with the fraction, if there is one, and puts the digits in front of it from right to
    // left: 10206903 gets commas after 903 and 206. The sign is added last, so it is never counted
    // as a digit.
    std::string out = point == std::string::npos ? "" : digits.substr(point);
    std::string whole_part = digits.substr(0, point);
    for (std::size_t n = 0; n < whole_part.size(); ++n) {
        if (n > 0 && n % 3 == 0) out.insert(0, 1, ',');
        out.insert(0, 1, whole_part[whole_part.size() - 1 - n]);
    }
    return (position_bp < 0 ? "-" : "") + out + " bp";
}

std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace hapshare::plot
