/*
 * Checks the family-wise error of scan-wide p-values on scans simulated without an effect.
 * read_scans reduces each scan's windows.tsv to its window counts and smallest p-values, and
 * scan_null_table counts the scans whose smallest value is at or below 0.05 and 0.01. The smallest
 * value is enough, because some window lies at or below a level exactly when the smallest one
 * does. The counts are then set against the range a binomial count would mostly fall in.
 */
#include "validate/scan_summary.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "scan/scan_tables.h"
#include "validate/binomial.h"
#include "validate/summary.h"

namespace hapshare::validate {

namespace fs = std::filesystem;

std::vector<scan_result> read_scans(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
        if (entry.is_directory(error)) names.push_back(entry.path().filename().string());
    if (error) stop_run("hapshare-validate-summary: can't read the directory " + dir + "\n", 1);
    // Directory listings have no fixed order; sorting by name makes the result the same from run
    // to run.
    std::sort(names.begin(), names.end());
    std::vector<scan_result> scans;
    for (const std::string& name : names) {
        const std::string path = (fs::path(dir) / name / "windows.tsv").string();
        std::string text;
        if (!read_whole_file(path, text)) stop_run("hapshare-validate-summary: can't read " + path + "\n", 1);
        scan_result s;
        s.dir = (fs::path(dir) / name).string();
        for (const scan::window_row& w : scan::parse_windows_table(path, text)) {
            ++s.windows;
            // A window that failed stays in `windows` but is left out of `ran` and the minima, so
            // the difference of the two counts is the number of failures.
            if (!w.ran()) continue;
            ++s.ran;
            s.smallest_scan_upper = std::min(s.smallest_scan_upper, w.p_scan_upper);
            s.smallest_scan_two_sided = std::min(s.smallest_scan_two_sided, w.p_scan_two_sided);
            s.smallest_two_sided = std::min(s.smallest_two_sided, w.p_two_sided);
        }
        // With no window run the minima would still be 1, and the scan would pass for one that
        // found nothing.
        if (s.ran == 0) stop_run("hapshare-validate-summary: " + path + " holds no window that ran\n", 1);
        scans.push_back(s);
    }
    if (scans.empty()) stop_run("hapshare-validate-summary: " + dir + " holds no scan directory\n", 1);
    return scans;
}

// Needs at least one scan, which read_scans makes sure of by ending the run on an empty directory.
std::string scan_null_table(const std::vector<scan_result>& scans) {
    const int n = static_cast<int>(scans.size());
    int fewest = scans.front().windows, most = fewest, failed = 0;
    for (const scan_result& s : scans) {
        fewest = std::min(fewest, s.windows);
        most = std::max(most, s.windows);
        // Summed over the scans: one with 40 rows of which 38 ran adds 2.
        failed += s.windows - s.ran;
    }
    const count_range at_05 = central_range(n, 0.05), at_01 = central_range(n, 0.01);
    const auto range_text = [](const count_range& r) { return std::to_string(r.low) + "–" + std::to_string(r.high); };
    const auto inside = [](int x, const count_range& r) { return x >= r.low && x <= r.high ? "yes" : "no"; };
    const std::string windows =
        fewest == most ? std::to_string(fewest) : std::to_string(fewest) + " to " + std::to_string(most);
    std::string t = "Scan-wide calibration: " + std::to_string(n) + " scans without an effect, " + windows +
                    " windows each (" + std::to_string(failed) +
                    " failed in all). Rates of scans with a p-value of at most α in some window, exact "
                    "(Clopper–Pearson) 95% intervals, and whether the count lies in the central 95% range of "
                    "Binomial(" +
                    std::to_string(n) + ", α); the windows' own p-values, uncorrected and with Bonferroni, for "
                    "comparison.\n\n";
    t += "| p-value | p ≤ 0.05 somewhere | rate (95% CI) | in " + range_text(at_05) +
         "? | p ≤ 0.01 somewhere | rate (95% CI) | in " + range_text(at_01) + "? |\n";
    t += "|---|---|---|---|---|---|---|\n";
    // One row per entry, each reading its value from a scan. The scan-wide p-values are compared
    // as they are, while the Bonferroni row multiplies by the windows that ran, not by all rows,
    // and is capped at 1.
    const std::vector<std::pair<std::string, std::function<double(const scan_result&)>>> kinds = {
        {"p_scan_two_sided", [](const scan_result& s) { return s.smallest_scan_two_sided; }},
        {"p_scan_upper", [](const scan_result& s) { return s.smallest_scan_upper; }},
        {"windows' own p_two_sided, uncorrected", [](const scan_result& s) { return s.smallest_two_sided; }},
        {"windows' own p_two_sided × windows (Bonferroni)",
         [](const scan_result& s) { return std::min(1.0, s.smallest_two_sided * s.ran); }},
    };
    for (const auto& [name, value] : kinds) {
        int x05 = 0, x01 = 0;
        for (const scan_result& s : scans) {
            // Both limits are inclusive, and a scan counted at 0.01 is counted at 0.05 too.
            x05 += value(s) <= 0.05;
            x01 += value(s) <= 0.01;
        }
        t += "| " + name + " | " + std::to_string(x05) + " | " + rate_text(x05, n) + " | " + inside(x05, at_05) +
             " | " + std::to_string(x01) + " | " + rate_text(x01, n) + " | " + inside(x01, at_01) + " |\n";
    }
    return t;
}

}  // namespace hapshare::validate
