/*
 * Turns one reading of the input into the scan's layout: it checks the markers in parallel, groups
 * those that are kept by chromosome, sorts the chromosomes and cuts each into windows. Input that
 * cannot be scanned ends the run on the way, before any layout is returned. Markers are carried as
 * indices into the reading, and the planned chromosomes and these index lists are built side by
 * side. window_markers relies on that to turn a planned window back into indices.
 */
#include "scan_driver/scan_layout.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <numeric>

#include "numeric/run_stop.h"
#include "numeric/work_team.h"
#include "prepare/marker_filter.h"
#include "prepare/prepare_run.h"
#include "prepare/report_text.h"
#include "prepare/run_markers.h"

namespace hapshare::scan {

using prepare::count_of;
using prepare::name_list;

namespace {

// Every --chr must name a chromosome the scan has markers of.
void check_chromosomes_named(const prepare::prepare_input& in, const scan_options& options,
                             const std::vector<std::string>& chromosomes) {
    for (const std::string& wanted : options.input.chromosomes) {
        // Names are compared by key, so a --chr may spell the chromosome differently from the
        // input.
        const std::string key = prepare::chromosome_key(wanted);
        const bool scanned = std::any_of(chromosomes.begin(), chromosomes.end(),
                                         [&](const std::string& name) { return prepare::chromosome_key(name) == key; });
        if (scanned) continue;
        // The markers read do not show every chromosome of the input, so those the source recorded
        // separately are added for the message. The set removes duplicates.
        std::set<std::string> present = in.source.markers.other_chromosomes;
        for (const prepare::source_marker& m : in.source.genotypes.markers) present.insert(m.chromosome);
        const bool read = std::any_of(in.source.genotypes.markers.begin(), in.source.genotypes.markers.end(),
                                      [&](const prepare::source_marker& m) { return prepare::chromosome_key(m.chromosome) == key; });
        // A chromosome that was read but is not in the scan lost its markers in the later checks,
        // which calls for a different message than a chromosome the input lacks.
        if (read)
            scan_error("--chr " + wanted + ": no marker of chromosome " + wanted +
                       " is left to scan: no written person is typed at any of them");
        std::vector<std::string> names(present.begin(), present.end());
        // The set holds the names in plain string order, where 10 comes before 2, so they are
        // sorted again in the scan's order.
        std::sort(names.begin(), names.end(), chromosome_before);
        scan_error("--chr " + wanted + ": the input has no marker on chromosome " + wanted +
                   (names.empty() ? std::string(" (it has no marker the filters keep)")
                                  : " (its chromosomes: " + name_list(names) + ")"));
    }
}

// Markers a piece of the checks gets at least: fewer are not worth a thread.
constexpr std::size_t markers_per_part = 64;

}  // namespace

prepare::run_markers choose_run_markers_in_parts(const prepare::prepare_input& in, const std::vector<int>& markers,
                                                 int parts) {
    // The markers are put in written order before they are cut, so that joining the pieces in turn
    // gives that order again.
    const std::vector<int> order = prepare::written_marker_order(in.source.genotypes, markers);
    // There is at least one piece, even without markers, and never more pieces than markers
    // otherwise.
    const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(parts, order.size()));
    std::vector<std::future<prepare::run_markers>> pieces;
    for (std::size_t k = 0; k < count; ++k) {
        // Each piece ends where the next begins, so no marker is lost or repeated. Ten markers in
        // three pieces are cut at 0, 3, 6 and 10, which gives sizes of 3, 3 and 4.
        const auto from = order.begin() + static_cast<std::ptrdiff_t>(order.size() * k / count),
                   to = order.begin() + static_cast<std::ptrdiff_t>(order.size() * (k + 1) / count);
        // Each thread owns its list of indices but shares the reading by reference. That holds
        // because a future from std::async waits for its thread when destroyed, even if an
        // exception leaves this function early.
        pieces.push_back(std::async(std::launch::async, [&in, piece = std::vector<int>(from, to)] {
            return prepare::choose_run_markers(in, piece);
        }));
    }
    prepare::run_markers all;
    // The pieces are taken in their order, not as they finish. get() rethrows a fault from its
    // piece, so the earliest failing piece decides which one is reported.
    for (std::future<prepare::run_markers>& piece : pieces) {
        prepare::run_markers p = piece.get();
        std::move(p.markers.begin(), p.markers.end(), std::back_inserter(all.markers));
        std::move(p.mendel_errors.begin(), p.mendel_errors.end(), std::back_inserter(all.mendel_errors));
        all.untyped.insert(all.untyped.end(), p.untyped.begin(), p.untyped.end());
    }
    return all;
}

scan_layout lay_out_scan(const prepare::prepare_input& in, const scan_options& options, const std::string& log_path) {
    const std::vector<prepare::source_marker>& read = in.source.genotypes.markers;
    std::vector<int> all(read.size());
    std::iota(all.begin(), all.end(), 0);
    // The checks of every marker of the input, the longest step of the layout.
    const int threads = options.threads > 0 ? options.threads : available_cores();
    // The part count is capped by the number of markers as well as by the threads: 40 markers give
    // one part, while 1000 allow 16, of which 8 threads use 8.
    const prepare::run_markers checked = choose_run_markers_in_parts(
        in, all, std::min<int>(threads, static_cast<int>(all.size() / markers_per_part) + 1));
    if (options.input.mendel_errors == prepare::mendel_mode::stop && !checked.mendel_errors.empty())
        prepare::refuse_mendel_errors(in, checked);
    // An empty list of chromosomes makes each --chr count as unscanned, so the first one ends the
    // run with its own reason. Without --chr the general message below applies.
    if (checked.markers.empty() && !options.input.chromosomes.empty()) check_chromosomes_named(in, options, {});
    if (checked.markers.empty()) prepare::no_marker_left(in.filter, in.source.markers, checked.untyped.size());

    scan_layout layout;
    layout.markers_read = static_cast<int>(read.size());
    layout.report = in.report;
    layout.console = in.report;
    for (const std::string& line : prepare::mendel_lines(in, checked, checked.mendel_errors.size(), log_path))
        layout.report.push_back(line);
    for (const std::string& line : prepare::mendel_lines(in, checked, 10, log_path)) layout.console.push_back(line);
    if (!checked.untyped.empty()) {
        std::vector<std::string> ids;
        for (int j : checked.untyped) ids.push_back(read[static_cast<std::size_t>(j)].id);
        const std::string line = "dropped " + count_of(ids.size(), "marker", "markers") +
                                 " at which no written person is typed: " + name_list(ids);
        layout.report.push_back(line);
        layout.console.push_back(line);
    }
    for (const prepare::nuclear_family& f : in.families.families) layout.child_count += static_cast<int>(f.children.size());

    // The kept markers by chromosome (the spellings chr20 and 20 meet), each
    // in written order, named as its first marker names it.
    std::map<std::string, std::size_t> group_of;
    std::vector<std::string> names;
    std::vector<std::vector<int>> groups;
    for (const prepare::written_marker& m : checked.markers) {
        const prepare::source_marker& source = read[static_cast<std::size_t>(m.source)];
        // emplace leaves an existing entry alone, so added is true only for the first marker of a
        // chromosome. The stored number is the group's place in both names and groups.
        const auto [at, added] = group_of.emplace(prepare::chromosome_key(source.chromosome), groups.size());
        if (added) {
            names.push_back(source.chromosome);
            groups.emplace_back();
        }
        groups[at->second].push_back(m.source);
    }
    // Indices are sorted instead of the groups, which keeps names and groups in step.
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return chromosome_before(names[a], names[b]); });
    // This check has to wait for the grouping, because only now is it known which chromosomes
    // still have markers.
    check_chromosomes_named(in, options, names);

    for (const std::size_t g : order) {
        planned_chromosome c;
        c.name = names[g];
        for (const int j : groups[g]) c.markers.push_back({read[static_cast<std::size_t>(j)].id, read[static_cast<std::size_t>(j)].position});
        const int count = static_cast<int>(c.markers.size());
        if (options.window > count)
            scan_error("chromosome " + c.name + " has " + count_of(count, "marker", "markers") +
                       " to scan, fewer than one window of " + std::to_string(options.window) +
                       ": choose a smaller --window, or leave the chromosome out with --chr");
        const std::vector<window_span> spans = lay_out_windows(count, options.window, options.step);
        // The width of the window numbers depends on how many windows the chromosome has, so all
        // spans are laid out before the first directory is named.
        const int digits = window_number_digits(static_cast<int>(spans.size()));
        for (std::size_t k = 0; k < spans.size(); ++k) {
            const int number = static_cast<int>(k) + 1;
            c.windows.push_back({window_directory_name(c.name, number, digits), number, spans[k]});
        }
        layout.markers_scanned += count;
        // Both lists grow together, so an index into chromosomes is also valid for markers.
        layout.chromosomes.push_back(std::move(c));
        layout.markers.push_back(groups[g]);
    }
    return layout;
}

// The span must lie within the chromosome's markers. A first of 50 and a count of 100 return the
// entries 50 to 149.
std::vector<int> window_markers(const scan_layout& layout, std::size_t chromosome, const window_span& span) {
    const std::vector<int>& all = layout.markers[chromosome];
    return std::vector<int>(all.begin() + span.first, all.begin() + span.first + span.count);
}

}  // namespace hapshare::scan
