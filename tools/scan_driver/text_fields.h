#pragma once
// How the scan's own files (scan.plan, window.txt) print their values: reals
// as the results table prints a statistic ("%.17g", which reads back as the
// same double), times in seconds to the millisecond.
#include <cstdio>
#include <string>

#include "driver/results_table.h"

namespace hapshare::scan {

inline std::string seconds_field(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace hapshare::scan
