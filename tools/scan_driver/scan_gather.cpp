/*
 * Joins the results of separately run windows into one scan: it reads each planned window's files
 * back, computes p-values over the windows that ran, and writes the tables, plots and log.
 * gather_windows comes first, and its result is what write_scan_outputs takes. Rows, observed
 * extremes and window names follow the order of plan_windows, so one index serves them all. A
 * window's files are checked against the plan and against each other before their values are used,
 * and a mismatch ends the run through scan_error. A failed window keeps its row but adds no marker
 * rows and takes no part in the p-values.
 */
#include "scan_driver/scan_gather.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "driver/results_table.h"
#include "driver/version.h"
#include "io/output_file.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "plot/inflation.h"
#include "plot/scan_plot.h"
#include "prepare/report_text.h"
#include "scan/replicate_extremes_file.h"
#include "scan/scan_pvalues.h"
#include "scan/scan_top.h"
#include "scan_driver/window_run.h"
#include "scan_driver/window_summary.h"

namespace hapshare::scan {

namespace fs = std::filesystem;
using prepare::count_of;

namespace {

constexpr int inflation_windows = 10;  // windows that ran, at least, for the inflation factor's line

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// A name the plan does not hold gives an empty string, not a fault.
std::string setting_value(const scan_plan& plan, const std::string& name) {
    for (const setting& s : plan.settings)
        if (s.first == name) return s.second;
    return "";
}

// The checks go from a missing file to another plan to another window, so the message names the
// first cause that applies. The first two also give the command that runs just this window again.
window_summary read_window_summary(const std::string& directory, const std::string& identity,
                                   const planned_window& window) {
    const std::string path = (fs::path(window_directory(directory, window.name)) / summary_file_name).string();
    std::string text;
    if (!read_whole_file(path, text))
        scan_error("the window " + window.name + " is not done (" + path +
                     " is missing): run the scan again to finish it, or the window's job (hapshare-scan --out " +
                     directory + " --run-window " + window.name + ")");
    window_summary s = parse_summary(path, text);
    if (s.plan != identity)
        scan_error(path + " belongs to another plan (" + s.plan + ", not " + identity +
                     "): run the window again (hapshare-scan --out " + directory + " --run-window " + window.name + ")");
    // A window that ran must bring one statistic for each planned marker, because gather_windows
    // walks the span by index. A failed window is held only to its name and marker count.
    if (s.window != window.name || s.markers != window.span.count || (s.ran() && s.statistic.size() !=
                                                                                      static_cast<std::size_t>(s.markers)))
        scan_error(path + " is the summary of " + s.window + " with " + std::to_string(s.markers) +
                     " markers, not of the planned window " + window.name + " with " +
                     std::to_string(window.span.count));
    return s;
}

// Checks that the window's replicate extremes belong to its summary, and
// gives the window's observed extremes.
observed_extremes check_extremes(const std::string& path, const stored_extremes& stored,
                                 const window_summary& summary, int replicates) {
    if (stored.window != summary.window)
        scan_error(path + " holds the replicate extremes of the window " + stored.window + ", not of " +
                     summary.window);
    // The extremes of all windows go into one accumulation, so each window must hold the number of
    // replicates set in the plan.
    if (stored.extremes.replicate_count() != replicates)
        scan_error(path + " holds " + std::to_string(stored.extremes.replicate_count()) +
                     " replicates where the scan has " + std::to_string(replicates));
    const observed_extremes observed = observed_of(summary.statistic);
    // The comparison is exact, without a tolerance: the extremes file must give back the very
    // doubles that the summary's statistics yield. This catches a summary and an extremes file
    // that come from different runs whenever their observed extremes differ.
    if (stored.extremes.observed_maximum != observed.maximum || stored.extremes.observed_minimum != observed.minimum)
        scan_error(path + " does not belong to the window's " + summary_file_name +
                     ": their observed statistics differ");
    return observed;
}

void write_tables_together(const std::string& directory, const gathered_scan& scan) {
    write_files_together({{(fs::path(directory) / markers_file_name).string(), markers_table_text(scan.markers)},
                          {(fs::path(directory) / windows_file_name).string(), windows_table_text(scan.windows)}});
}

std::string window_label(const window_row& w) {
    return "window " + std::to_string(w.window) + " of chromosome " + w.chromosome + " (" + w.first_snp + " to " +
           w.last_snp + ", " + std::to_string(w.first_position) + "-" + std::to_string(w.last_position) + ")";
}

// The scan's summary lines, for scan.log and the console.
std::vector<std::string> result_lines(const scan_plan& plan, const gathered_scan& scan,
                                      const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    const std::string window = setting_value(plan, "--window");
    int ran = 0;
    // ran() counts as 0 or 1 here, and the rows that did not run are the failed windows.
    for (const window_row& w : scan.windows) ran += w.ran();
    const int failed = static_cast<int>(scan.windows.size()) - ran;
    std::string chromosomes;
    // Two chromosomes named 20 and 21 with 300 and 200 markers give "20: 300, 21: 200".
    for (const planned_chromosome& c : plan.chromosomes)
        chromosomes += (chromosomes.empty() ? "" : ", ") + c.name + ": " + std::to_string(c.markers.size());
    // With --window 100 and --step 50 the line says "of 100 markers moved by 50". With --window
    // all there is no step to report, so it says "one per chromosome" instead.
    lines.push_back("scanned " + count_of(plan.markers_scanned, "marker", "markers") + " on " +
                    count_of(plan.chromosomes.size(), "chromosome", "chromosomes") + " (" + chromosomes + ") in " +
                    count_of(scan.windows.size(), "window", "windows") +
                    (window == "all" ? std::string(", one per chromosome")
                                     : " of " + window + " markers moved by " + setting_value(plan, "--step")) +
                    ", " + std::to_string(plan.family_count) + " families, " + setting_value(plan, "--replicates") +
                    " replicates");
    if (failed > 0) {
        lines.push_back(count_of(failed, "window", "windows") + " failed and " + (failed == 1 ? "is" : "are") +
                        " left out of the scan-wide p-values:");
        // names and the rows share the index k because the caller fills names from plan_windows,
        // the order gather_windows used. Passing names in another order would label failures with
        // the wrong window.
        for (std::size_t k = 0; k < scan.windows.size(); ++k)
            if (!scan.windows[k].ran())
                lines.push_back("  " + names[k] + ", " + window_label(scan.windows[k]) + ": " + scan.windows[k].status);
    }
    const scan_top top = find_scan_top(scan.windows, scan.markers);
    if (top.found) {
        const window_row& best = scan.windows[top.window];
        int sharing = 0;  // windows that ran with the same smallest p-value
        // The best window counts itself, so only a count above 1 means a tie. With three windows
        // at the same p-value the text says that 3 windows share it.
        for (const window_row& w : scan.windows) sharing += w.ran() && w.p_scan_two_sided == best.p_scan_two_sided;
        lines.push_back("smallest scan-wide two-sided p-value: " + pvalue_text(best.p_scan_two_sided) + " in " +
                        window_label(best) + "; its own two-sided p-value " + pvalue_text(best.p_two_sided) +
                        (sharing > 1 ? " (" + std::to_string(sharing) +
                                           " windows share that p-value; this one has the largest absolute statistic)"
                                     : std::string()));
        const marker_row& m = scan.markers[top.marker];
        char statistic[32];
        std::snprintf(statistic, sizeof statistic, "%.6f", m.statistic);
        lines.push_back("its strongest marker: " + m.snp + " at " + std::to_string(m.position) + ", statistic " +
                        statistic);
        // A median of a handful of p-values says little about inflation.
        if (ran >= inflation_windows) {
            // The factor uses each window's own two-sided p-value, not the scan-wide one. With 9
            // windows that ran the line is left out; with 10 it appears.
            std::vector<double> pvalues;
            for (const window_row& w : scan.windows)
                if (w.ran()) pvalues.push_back(w.p_two_sided);
            char lambda[32];
            std::snprintf(lambda, sizeof lambda, "%.3f", plot::inflation_factor(pvalues));
            lines.push_back(std::string("genomic inflation factor of the windows' two-sided p-values: ") + lambda);
        }
    } else {
        lines.push_back("no window ran: there are no p-values and no plots");
    }
    return lines;
}

// Builds the log as one string from the plan, this run's account and the gathered scan. The times
// of the plan and of this run stay on separate lines, because a resumed scan works from a plan
// made by an earlier run.
std::string log_text(const scan_plan& plan, const run_account& account, const std::vector<std::string>& results,
                     const gathered_scan& scan, const std::vector<std::string>& written) {
    // With an error code, a working directory that cannot be read gives an empty path instead of
    // an exception, so the log is still written.
    std::error_code error;
    std::string t = "hapshare-scan " + std::string(program_version) + "\n";
    t += "command: " + account.command_line + "\n";
    t += "working directory: " + fs::current_path(error).string() + "\n";
    // The planning command is added only when it differs from this run's, as it can when another
    // command made the plan.
    if (plan.command_line != account.command_line)
        t += "planned by: " + plan.command_line + " (hapshare-scan " + plan.version + ", in " + plan.directory + ")\n";
    t += "settings:";
    // A setting whose value is "on" is printed as a bare switch; the others are followed by their
    // value.
    for (const setting& s : plan.settings) t += " " + s.first + (s.second == "on" ? "" : " " + s.second);
    t += "\ninput files:\n";
    for (const input_file& f : plan.inputs)
        t += "  " + f.path + "\t" + std::to_string(f.size) + " bytes\tmd5 " + f.md5 + "\n";
    for (const std::string& line : plan.report) t += line + "\n";
    t += "counts: " + std::to_string(plan.family_count) + " families, " + std::to_string(plan.child_count) +
         " children, " + std::to_string(plan.markers_read) + " markers read, " +
         std::to_string(plan.markers_scanned) + " scanned, " + std::to_string(scan.windows.size()) + " windows\n";
    for (const std::string& line : results) t += line + "\n";
    if (account.windows_before > 0)
        t += "resumed: " + count_of(account.windows_before, "window was", "windows were") +
             " done before this run, which ran " + std::to_string(account.windows_this_run) + "\n";
    t += "time of the plan:";
    // Each stage ends with a comma because the windows' total always follows. A stage "read" of
    // 1.5 seconds and 12 seconds of analyses give "read 1.50 s, the windows' analyses 12.00 s in
    // all".
    for (const auto& [stage, seconds] : plan.seconds) t += " " + stage + " " + seconds_text(seconds) + ",";
    t += " the windows' analyses " + seconds_text(scan.seconds_in_windows) + " in all\n";
    t += "time of this run:";
    // Nothing follows this list, so here the comma goes in front of each stage but the first.
    for (std::size_t k = 0; k < account.seconds.size(); ++k)
        t += (k > 0 ? ", " : " ") + account.seconds[k].first + " " + seconds_text(account.seconds[k].second);
    t += "\nfiles:";
    for (const std::string& name : written) t += " " + name;
    return t + "\n";
}

}  // namespace

// Works in two passes. A scan-wide p-value compares one window with the replicate extremes of all
// windows that ran, so none can be computed until the first pass has added the last of them.
gathered_scan gather_windows(const std::string& directory, const scan_plan& plan) {
    const std::string identity = plan_identity(plan);
    // The number of replicates comes from the plan, so the windows are held to one common value
    // and not merely to each other.
    const int replicates = options_from_settings(plan.settings).input.replicates;
    gathered_scan scan;
    scan_extremes extremes;
    // One slot for each row of scan.windows, left empty for a failed window; the second pass uses
    // that to tell which rows get scan-wide p-values.
    std::vector<std::optional<observed_extremes>> observed;
    for (const window_place& place : plan_windows(plan)) {
        const planned_chromosome& c = *place.chromosome;
        const planned_window& w = *place.window;
        const window_summary s = read_window_summary(directory, identity, w);
        scan.seconds_in_windows += s.seconds;
        // The span counts from 0 within the chromosome and must hold at least one marker. A first
        // of 50 and a count of 100 cover the markers 50 to 149.
        const planned_marker &first = c.markers[static_cast<std::size_t>(w.span.first)],
                             &last = c.markers[static_cast<std::size_t>(w.span.first + w.span.count - 1)];
        window_row row;
        row.chromosome = c.name;
        row.window = w.number;
        row.first_snp = first.id;
        row.last_snp = last.id;
        row.first_position = first.position;
        row.last_position = last.position;
        row.markers = w.span.count;
        row.families = s.families;
        row.status = s.status;
        // The slot is added before the test for a failed window, since skipping it there would
        // shift the extremes of later windows onto the wrong rows.
        observed.emplace_back();
        if (s.ran()) {
            row.haplotypes = s.haplotypes;
            row.p_upper = s.overall_upper;
            row.p_lower = s.overall_lower;
            row.p_two_sided = two_sided_pvalue(s.overall_upper, s.overall_lower);
            for (int i = 0; i < w.span.count; ++i) {
                const planned_marker& m = c.markers[static_cast<std::size_t>(w.span.first + i)];
                const auto k = static_cast<std::size_t>(i);
                // Rows are added per window, so a marker that lies in two overlapping windows
                // appears twice, each time with that window's number and its place there, counted
                // from 1.
                scan.markers.push_back({c.name, m.id, m.position, w.number, i + 1, s.statistic[k], s.p_upper[k],
                                        s.p_lower[k], two_sided_pvalue(s.p_upper[k], s.p_lower[k])});
            }
            const std::string path = (fs::path(window_directory(directory, w.name)) / extremes_file_name).string();
            const stored_extremes stored = read_replicate_extremes(path);
            // The extremes are checked before they are added, because a foreign set would change
            // the scan-wide p-values of every window, not only of this one.
            observed.back() = check_extremes(path, stored, s, replicates);
            add_window(extremes, stored.extremes, "window " + w.name);
        }
        scan.windows.push_back(std::move(row));
    }
    for (std::size_t k = 0; k < scan.windows.size(); ++k)
        if (observed[k]) {
            // The window's observed extremes are set against the accumulation over all windows,
            // which by now includes its own replicates.
            const scan_pvalues p = window_scan_pvalues(extremes, observed[k]->maximum, observed[k]->minimum);
            scan.windows[k].p_scan_upper = p.upper;
            scan.windows[k].p_scan_two_sided = p.two_sided;
        }
    return scan;
}

// Takes the account by value because it adds the gathering stage to it, which leaves the caller's
// copy unchanged.
std::string write_scan_outputs(const std::string& directory, const scan_plan& plan, const gathered_scan& scan,
                               run_account account) {
    const auto started = std::chrono::steady_clock::now();
    // The tables are written before the plots, which are handed the tables' paths along with the
    // rows.
    write_tables_together(directory, scan);
    std::vector<std::string> written = {markers_file_name, windows_file_name};
    std::string report;
    int ran = 0;
    for (const window_row& w : scan.windows) ran += w.ran();
    const std::string prefix = (fs::path(directory) / plot_prefix).string();
    if (ran > 0) {
        const scan_tables tables{(fs::path(directory) / markers_file_name).string(),
                                 (fs::path(directory) / windows_file_name).string(), scan.windows, scan.markers};
        plot::write_scan_plots(tables, prefix);
        written.push_back(std::string(plot_prefix) + ".svg");
        written.push_back(std::string(plot_prefix) + ".qq.svg");
    } else {
        // Charts of an earlier gathering would not belong to these tables.
        std::error_code ignored;
        // The errors are ignored because usually there is no earlier plot to remove.
        fs::remove(prefix + ".svg", ignored);
        fs::remove(prefix + ".qq.svg", ignored);
    }
    // The log's name joins the list before the log's text is built, so the log lists itself among
    // the files.
    written.push_back(log_file_name);
    // The clock stops here because the log carries this time; writing the log itself is therefore
    // not counted.
    account.seconds.emplace_back("gathering",
                                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::vector<std::string> names;
    for (const window_place& place : plan_windows(plan)) names.push_back(place.window->name);
    const std::vector<std::string> results = result_lines(plan, scan, names);
    // The same result lines go into the log and into the returned report, so the two cannot
    // disagree.
    write_file((fs::path(directory) / log_file_name).string(), log_text(plan, account, results, scan, written));
    for (const std::string& line : results) report += line + "\n";
    std::string files;
    for (const std::string& name : written) files += (files.empty() ? "" : ", ") + name;
    return report + "wrote " + files + " to " + directory + "\n";
}

}  // namespace hapshare::scan
