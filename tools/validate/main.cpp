// hapshare-validate-summary: rates of small p-values over simulated datasets
// (calibration without an effect, power with one), as markdown tables.
// bench/validate.sh makes the datasets and calls it.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "driver/version.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "simulate/options.h"
#include "simulate/panel.h"
#include "validate/scan_power.h"
#include "validate/scan_summary.h"
#include "validate/summary.h"

namespace {

// The default cuts named in this text are set separately in main, so the two must be changed
// together.
const char* const usage =
    "usage: hapshare-validate-summary [--panel FILE] [--r2-cuts LIST] [--null DIR] [--power LABEL DIR]...\n"
    "                                 [--scan-null DIR] [--scan-power LABEL DIR]...\n"
    "       hapshare-validate-summary --help | --version\n"
    "\n"
    "Each DIR holds one subdirectory per simulated dataset, with hapshare's results table\n"
    "(results.pvalues.tsv), and, when they are there, PLINK 1.9's QFAM permutation table\n"
    "(qfam.qfam.within.perm, from --qfam ... --out qfam) and hapshare-simulate's run-info.txt.\n"
    "\n"
    "  --null DIR         datasets without an effect: rates of overall p <= 0.05 and <= 0.01\n"
    "  --power LABEL DIR  datasets with an effect (read from run-info.txt): power at 0.05;\n"
    "                     name a scenario twice, with opposite effects, to compare directions\n"
    "  --panel FILE       the panel the datasets were drawn from, for the effect SNP's r² with\n"
    "                     the typed markers (default: the bundled chromosome 20 panel)\n"
    "  --r2-cuts LIST     split the power at these r², increasing, comma-separated\n"
    "                     (default 0.5,0.8)\n"
    "  --scan-null DIR    scans without an effect, one hapshare-scan directory each (its\n"
    "                     windows.tsv): rates of scans with a scan-wide p <= 0.05 and <= 0.01\n"
    "                     somewhere, the family-wise error\n"
    "  --scan-power LABEL DIR\n"
    "                     datasets scanned by hapshare-scan at one or more window sizes (one\n"
    "                     subdirectory with markers.tsv and windows.tsv each), with QFAM's\n"
    "                     qfam.qfam.within and .perm and run-info.txt: detection (a scan-wide\n"
    "                     two-sided p <= 0.05 somewhere; QFAM's Bonferroni p <= 0.05) and where\n"
    "                     each places the effect; label the datasets without an effect null\n"
    "\n"
    "QFAM has no p-value for the region: its smallest EMP1 is multiplied by the number of SNPs\n"
    "(at most 1). Intervals are exact (Clopper-Pearson) at 95%.\n";

[[noreturn]] void bad_usage(const std::string& what) {
    // Mistakes on the command line end with status 2, which sets them apart from the status 1 of
    // unreadable or malformed dataset files.
    hapshare::stop_run("hapshare-validate-summary: " + what + " (see --help)\n", 2);
}

// "0.5,0.8": increasing numbers between 0 and 1.
std::vector<double> r_squared_cuts(const std::string& list) {
    std::vector<double> cuts;
    // The bound is <= so that an empty list, or the empty piece after a trailing comma, still
    // reaches the check below instead of being dropped silently.
    for (std::size_t from = 0; from <= list.size();) {
        // Without a further comma, find gives npos and min turns it into the list's end. For
        // "0.5,0.8" the comma is at 3, then 7 stands for the end; `from` goes 0, 4, 8 and the loop
        // stops.
        const std::size_t comma = std::min(list.find(',', from), list.size());
        double cut = 0;
        // The negated range also refuses NaN, and <= against the last cut refuses duplicates as
        // well as decreasing values.
        if (!hapshare::parse_real(std::string_view(list).substr(from, comma - from), cut) || !(cut > 0 && cut <= 1) ||
            (!cuts.empty() && cut <= cuts.back()))
            bad_usage("--r2-cuts takes increasing numbers above 0 and at most 1, separated by commas, found \"" + list +
                      "\"");
        cuts.push_back(cut);
        from = comma + 1;
    }
    return cuts;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace hapshare::validate;
    try {
        // Options refer to these strings by reference while being parsed, so the vector is left
        // unchanged from here on.
        const std::vector<std::string> words(argv + 1, argv + argc);
        std::string panel_path = hapshare::simulate::default_panel_path();
        std::vector<double> cuts = {0.5, 0.8};
        std::optional<std::string> null_dir, scan_null_dir;
        std::vector<std::pair<std::string, std::string>> power, scan_power;  // label, directory
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string& w = words[i];
            // Gives the k-th word after the current option without moving i; each branch advances
            // i itself once its values are taken. The word is not examined, so one that starts
            // with "--" is accepted as a value.
            const auto value = [&](int k) -> const std::string& {
                if (i + k >= words.size()) bad_usage(w + " needs " + (k == 1 ? "a value" : "two values"));
                return words[i + k];
            };
            // Acts as soon as it is reached: mistakes before it are still reported, while words
            // after it are not looked at.
            if (w == "--help") {
                std::fputs(usage, stdout);
                return 0;
            } else if (w == "--version") {
                std::printf("hapshare-validate-summary %s\n", hapshare::program_version);
                return 0;
            } else if (w == "--panel") {
                // The comma operator finishes the assignment before i moves, so value(1) still
                // counts from the option. If the option is repeated, the last one holds.
                panel_path = value(1), ++i;
            } else if (w == "--r2-cuts") {
                cuts = r_squared_cuts(value(1));
                ++i;
            } else if (w == "--null") {
                // There is room for one null directory, so a second is refused instead of
                // replacing the first. Power options may repeat, each adding a group.
                if (null_dir) bad_usage("--null is given twice");
                null_dir = value(1), ++i;
            } else if (w == "--scan-null") {
                if (scan_null_dir) bad_usage("--scan-null is given twice");
                scan_null_dir = value(1), ++i;
            } else if (w == "--scan-power") {
                // Unlike --power, this accepts the label null, which is how the usage text asks
                // for datasets without an effect to be marked.
                scan_power.emplace_back(value(1), value(2));
                i += 2;
            } else if (w == "--power") {
                // The label null is kept for the group that --null reads below.
                if (value(1) == "null") bad_usage("--power cannot be labelled null");
                power.emplace_back(value(1), value(2));
                i += 2;
            } else {
                bad_usage("unknown option \"" + w + "\"");
            }
        }
        // --panel and --r2-cuts only adjust the power tables, so on their own they leave nothing
        // to summarize.
        if (!null_dir && power.empty() && !scan_null_dir && scan_power.empty())
            bad_usage("name datasets with --null DIR, --power LABEL DIR, --scan-null DIR or --scan-power LABEL DIR");

        std::string text;
        // Null datasets are read without a panel, hence the null pointer.
        if (null_dir) text += null_table(read_group("null", *null_dir, nullptr));
        if (!power.empty()) {
            // Read only when power is asked for, so the other tables work without a panel file. It
            // is loaded once and shared by all groups through a pointer.
            const hapshare::simulate::haplotype_panel panel = hapshare::simulate::read_panel(panel_path);
            std::vector<dataset_group> groups;
            // Groups keep the order of the command line.
            for (const auto& [label, dir] : power) groups.push_back(read_group(label, dir, &panel));
            // Puts a blank line between sections, but none before the first one present.
            if (!text.empty()) text += "\n";
            text += power_tables(groups, cuts);
        }
        if (scan_null_dir) {
            if (!text.empty()) text += "\n";
            text += scan_null_table(read_scans(*scan_null_dir));
        }
        if (!scan_power.empty()) {
            std::vector<scan_power_group> groups;
            for (const auto& [label, dir] : scan_power) groups.push_back(read_scan_power_group(label, dir));
            if (!text.empty()) text += "\n";
            text += scan_power_tables(groups);
        }
        // Everything is gathered first and printed here, so a run stopped by a bad dataset leaves
        // no partial tables on standard output.
        std::fputs(text.c_str(), stdout);
        return 0;
    } catch (const hapshare::run_stop& stop) {
        return hapshare::report_run_stop(stop);
    } catch (const std::exception& e) {
        // Only running out of memory gets a message of its own; any other exception is passed on
        // unchanged by the bare throw.
        if (!hapshare::is_out_of_memory(e)) throw;
        std::fputs(hapshare::out_of_memory_text("hapshare-validate-summary").c_str(), stderr);
        return 1;
    }
}
