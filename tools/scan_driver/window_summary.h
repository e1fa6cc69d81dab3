#pragma once
// What a finished window keeps for the scan's tables, beside its replicate
// extremes: window.txt, whether it ran or failed and why, and its counts and
// p-values in full precision, so that the tables a gathering writes are the
// same whether the window ran in this process, in an earlier run or in a job
// of a workflow.
//
//   hapshare-scan window 1
//   plan <the identity of the plan it belongs to>
//   window <its name>
//   status ok | failed: <reason>
//   families <F>
//   markers <M>
//   haplotypes <H>                         (a window that ran)
//   overall <p_upper> <p_lower>            (a window that ran)
//   marker <i> <statistic> <p_upper> <p_lower>   (i = 1..M, a window that ran)
//   seconds <the time its analysis took>
//   crc32 <8 hex digits>
//
// Reals are printed "%.17g", so they read back as the same doubles. The
// crc32 covers every line before its own.
#include <string>
#include <vector>

namespace hapshare::scan {

inline const char* const summary_file_name = "window.txt";
inline const char* const extremes_file_name = "window.extremes";
inline constexpr const char* summary_magic = "hapshare-scan window 1";

struct window_summary {
    std::string plan;   // the plan's identity
    std::string window; // its name
    std::string status; // "ok", or failure_status(reason)
    int families = 0;
    int markers = 0;
    int haplotypes = 0;
    double overall_upper = 0, overall_lower = 0;
    std::vector<double> statistic, p_upper, p_lower;  // [0..M-1]
    double seconds = 0;

    bool ran() const;
};

// The largest and smallest of a window's statistics, as the overall p-values
// compare them with the replicates (from -1000 and +1000).
struct observed_extremes {
    double maximum = -1000.0, minimum = 1000.0;
};
observed_extremes observed_of(const std::vector<double>& statistic);

std::string summary_text(const window_summary& summary);
// Parses window.txt; a fault ends the run with one line naming the file.
window_summary parse_summary(const std::string& path, const std::string& text);

}  // namespace hapshare::scan
