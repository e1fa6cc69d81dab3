/*
 * Carries out a whole run: it checks the options and the output directory, reads the input,
 * chooses the markers and refuses what can't be written, then builds the texts and writes them
 * together at the end. Two reports are kept side by side, a short one returned to the caller and a
 * full one for the log. The functions on Mendelian errors and on an empty marker set only word
 * results, and those that refuse end the run through prepare_error.
 */
#include "prepare/prepare_run.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/marker_filter.h"
#include "prepare/output_names.h"
#include "prepare/prepare_input.h"
#include "prepare/report_text.h"
#include "prepare/run_directory.h"
#include "prepare/run_markers.h"
#include "prepare/writers.h"

namespace hapshare::prepare {

namespace {

[[noreturn]] void prepare_error(const std::string& what) { stop_run("hapshare-prepare: " + what + "\n", 1); }

// `option` is only used to name the culprit in the message. Blanks are refused as well as slashes,
// so the name stays one word and can't lead out of the run directory.
void check_file_name(const std::string& option, const std::string& name) {
    if (name.empty()) prepare_error(option + " must not be empty");
    for (char c : name)
        if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            prepare_error(option + " " + quoted(name) +
                         " must be a plain file name (no blanks, no directories): it is written in the run directory");
    // A name equal to one of these would put two different contents under one file name.
    for (const std::string reserved : {"parameters", "mergerare.txt", alleles_file_name, families_file_name, log_file_name})
        if (name == reserved) prepare_error(option + " must not be " + reserved + ", a file of the run directory");
}

}  // namespace

[[noreturn]] void no_marker_left(const marker_filter& f, const marker_tally& t, std::size_t untyped) {
    // When an index found no record in the region, nothing was read and the counts below have
    // nothing to explain, so this case gets its own message.
    if (t.read == 0 && t.through_index)
        prepare_error("no marker is left to write: the index lists no record in the region " + f.region_text);
    // Collects only the reasons that apply, to be joined with commas. Markers dropped by the
    // filter come from the tally; `untyped` counts those that passed it but have no genotype in a
    // written person.
    std::vector<std::string> reasons;
    if (t.other_chromosome > 0)
        reasons.push_back(std::to_string(t.other_chromosome) + " lie on other chromosomes than " + f.chromosomes_text);
    if (t.outside_region > 0)
        reasons.push_back(std::to_string(t.outside_region) + " lie outside the region " + f.region_text);
    if (t.not_listed > 0)
        reasons.push_back(std::to_string(t.not_listed) + " are not in the marker list " + f.list_file);
    if (t.negative_position > 0) reasons.push_back(std::to_string(t.negative_position) + " have a negative position");
    if (untyped > 0) reasons.push_back(std::to_string(untyped) + " are untyped in every written person");
    std::string why;
    for (std::size_t i = 0; i < reasons.size(); ++i) why += (i > 0 ? ", " : "") + reasons[i];
    prepare_error("no marker is left to write: of the " + count_of(t.read, "marker", "markers") + " read, " + why);
}

// Returns no lines when there is no error, so callers can append the result without testing. With
// 12 errors and `shown` 10 it gives twelve lines: the summary, ten errors, and one saying that 2
// more are listed in the log.
std::vector<std::string> mendel_lines(const prepare_input& in, const run_markers& markers, std::size_t shown,
                                      const std::string& log_path) {
    const auto& errors = markers.mendel_errors;
    if (errors.empty()) return {};
    std::vector<int> families, marker_ids;
    std::size_t genotypes = 0;
    for (const mendel_error& e : errors) {
        families.push_back(e.family);
        marker_ids.push_back(e.marker);
        // The entries of `untyped` are added as numbers, so the sum is the count of genotypes set
        // untyped when each entry is 0 or 1.
        for (char u : e.untyped) genotypes += u;
    }
    // Takes its list by value, as sorting is needed before std::unique can drop repeats: {3, 1, 3}
    // becomes {1, 3, 3} and counts 2. One family may have errors at many markers, and one marker
    // in many families.
    const auto distinct = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
    };
    std::vector<std::string> lines = {
        "set " + count_of(genotypes, "genotype", "genotypes") + " untyped at " +
        count_of(errors.size(), "Mendelian error", "Mendelian errors") + " (a family whose genotypes at a marker break "
        "Mendel's rules) in " + count_of(distinct(families), "family", "families") + " at " +
        count_of(distinct(marker_ids), "marker", "markers") + "; --mendel-errors stop refuses them instead:"};
    for (std::size_t i = 0; i < errors.size() && i < shown; ++i)
        lines.push_back("  " + mendel_error_text(in, errors[i], true));
    if (errors.size() > shown)
        lines.push_back("  and " + std::to_string(errors.size() - shown) + " more, listed in " + log_path);
    return lines;
}

// Needs at least one error, since it takes the front of the list; run_prepare tests for that
// before calling.
[[noreturn]] void refuse_mendel_errors(const prepare_input& in, const run_markers& markers) {
    prepare_error(mendel_error_text(in, markers.mendel_errors.front(), false) + " (" +
                  count_of(markers.mendel_errors.size(), "Mendelian error", "Mendelian errors") +
                  " in all; --mendel-errors stop refuses them, the default sets the offending genotypes untyped)");
}

void check_options(const prepare_options& o) {
    check_file_name("--pedigree-file", o.pedigree_name);
    check_file_name("--output-file", o.output_name);
    if (o.pedigree_name == o.output_name) prepare_error("--pedigree-file and --output-file must differ");
    if (o.replicates < 1) prepare_error("--replicates must be at least 1, found " + std::to_string(o.replicates));
    if (o.segment_length < 1)
        prepare_error("--segment-length must be at least 1, found " + std::to_string(o.segment_length));
    // Written as a negated condition so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(o.cutoff > 0 && o.cutoff < 1)) prepare_error("--cutoff must lie between 0 and 1 (exclusive)");
    if (o.out_dir.empty()) prepare_error("--out must name the run directory");
}

std::string run_prepare(const prepare_options& o) {
    // The checks on options and paths come first because they need no input, so a mistyped option
    // is reported before a long reading starts.
    check_options(o);
    check_outputs_spare_inputs(o);
    // The names this run will write. They serve twice: to tell foreign files in the directory from
    // its own, and to complete the list in the log.
    const std::vector<std::string> names = {log_file_name, "parameters", o.pedigree_name, alleles_file_name,
                                            families_file_name};
    // Kept even when --force lets the run go on, because the notes below then tell which other
    // files the directory holds.
    const std::vector<std::string> foreign = foreign_entries(o.out_dir, names);
    if (!foreign.empty() && !o.force)
        prepare_error("the directory " + o.out_dir + " holds " + count_of(foreign.size(), "file", "files") +
                      " hapshare-prepare did not write (" + name_list(foreign) +
                      "); choose a new directory with --out, or give --force to write there anyway");

    const prepare_input in = read_prepare_input(o);
    const std::vector<source_marker>& read_markers = in.source.genotypes.markers;
    // Done before the markers are chosen. With no marker kept there is no chromosome to compare,
    // and no_marker_left gives the reasons further down.
    if (!read_markers.empty()) require_one_chromosome(read_markers);
    std::vector<int> all(read_markers.size());
    std::iota(all.begin(), all.end(), 0);
    // Gets the index of every marker that was read, as this program writes the whole selection
    // into one directory.
    const run_markers markers = choose_run_markers(in, all);
    // Precedes the test for an empty result, so that with --mendel-errors stop an error is what
    // the user hears of first.
    if (o.mendel_errors == mendel_mode::stop && !markers.mendel_errors.empty()) refuse_mendel_errors(in, markers);
    if (markers.markers.empty()) no_marker_left(in.filter, in.source.markers, markers.untyped.size());

    std::vector<std::string> notes;
    if (!markers.untyped.empty()) {
        std::vector<std::string> ids;
        for (int j : markers.untyped) ids.push_back(read_markers[j].id);
        notes.push_back("dropped " + count_of(ids.size(), "marker", "markers") +
                        " at which no written person is typed: " + name_list(ids));
    }
    if (!foreign.empty())
        notes.push_back("wrote into " + o.out_dir + ", which also holds " +
                        count_of(foreign.size(), "file", "files") + " hapshare-prepare did not write (--force): " +
                        name_list(foreign));
    std::size_t children = 0;
    for (const nuclear_family& f : in.families.families) children += f.children.size();
    std::string written = "parameters, " + o.pedigree_name + ", " + alleles_file_name + ", " + families_file_name +
                          ", " + log_file_name;
    notes.push_back("wrote " + count_of(in.families.families.size(), "family", "families") + ", " +
                    count_of(children, "child", "children") + " and " +
                    count_of(markers.markers.size(), "marker", "markers") + " to " + o.out_dir + " (" + written + ")");

    const std::string log_path = o.out_dir + "/" + log_file_name;
    // Both start from the notes of the reading and end with the same closing notes; they differ
    // only in the Mendelian errors. The returned report shows at most 10, while the log is given
    // the full count as its limit, so it lists each one and never ends with "and ... more".
    std::vector<std::string> report = in.report, logged = in.report;
    for (const std::string& line : mendel_lines(in, markers, 10, log_path)) report.push_back(line);
    for (const std::string& line : mendel_lines(in, markers, markers.mendel_errors.size(), log_path))
        logged.push_back(line);
    report.insert(report.end(), notes.begin(), notes.end());
    logged.insert(logged.end(), notes.begin(), notes.end());

    // prepare.log lists every file, so that the next run may write the
    // directory again.
    const std::vector<run_file> data_files = run_directory_files(o, in, markers);
    // Starts from the files credited to earlier runs in this directory and adds this run's names
    // without repeats. If an earlier run used another pedigree name, that old file stays listed
    // and is not taken for a foreign one next time.
    std::vector<std::string> listed = files_prepare_wrote(o.out_dir);
    for (const std::string& name : names)
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) listed.push_back(name);
    // The log is put at the head of the list, before the data files. Its text must be built after
    // `logged` and `listed` are complete.
    std::vector<run_file> files = {{log_file_name, log_text(o.command_line, logged, listed)}};
    files.insert(files.end(), data_files.begin(), data_files.end());
    write_run_files(o.out_dir, files);

    std::string text;
    for (const std::string& line : report) text += line + "\n";
    return text;
}

}  // namespace hapshare::prepare
