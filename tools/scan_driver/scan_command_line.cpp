/*
 * Turns the command line into scan options, checks them, runs the scan and maps the outcome to an
 * exit status. Parsing comes first and either ends the program itself (help, version, a bad
 * option) or returns -1 to go on. The settings are then checked and the input paths made absolute
 * before the scan starts. Failures that arrive as run_stop carry their own text, stream and
 * status, which scan_main passes on.
 */
#include "scan_driver/scan_command_line.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>

#include "driver/command_line.h"
#include "driver/version.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/input_options.h"
#include "prepare/prepare_run.h"
#include "prepare/run_directory.h"
#include "scan_driver/scan_run.h"

namespace hapshare::scan {

namespace {

const char* const description =
    "Scans a PLINK fileset (text .ped + .map, or binary .bed + .bim + .fam) or a VCF/BCF file with a\n"
    "PLINK .fam file in windows of consecutive markers, chromosome by chromosome: each window is\n"
    "analysed as hapshare-prepare over its markers and hapshare there would analyse it, on every core,\n"
    "and the scan writes to --out DIR:\n"
    "  markers.tsv   every marker of every window: its statistic and p-values\n"
    "  windows.tsv   every window: its span, counts, p-values and the scan-wide p-values\n"
    "  scan.svg      the scan plot; scan.qq.svg the QQ plot with the genomic inflation factor\n"
    "  scan.log      the version, the command line, the input files with their checksums, the\n"
    "                counts, what was dropped and why, and the time each stage took\n"
    "Running the same command again resumes a scan that was stopped. The families are chosen once, from\n"
    "the pedigree and the phenotypes, so every window has the same families in the same order and\n"
    "replicate r flips the same signs in every window: the scan-wide p-values p_scan_upper and\n"
    "p_scan_two_sided control the family-wise error over all windows.";

const char* const footer =
    "Windows never cross a chromosome; the last window of a chromosome ends at its last marker. A\n"
    "window whose reconstruction stops (a typing error, a segment too large) is reported in windows.tsv\n"
    "with its reason and left out of the scan-wide p-values; the scan goes on. For a cluster, a\n"
    "workflow runs the three steps as jobs: --plan, then --run-window NAME for every window the plan\n"
    "names, then --gather (workflow/Snakefile does this).";

// Input paths as absolute paths: the plan records them so, and a workflow's
// jobs read them from wherever they run.
void make_inputs_absolute(prepare::prepare_options& o) {
    // An empty path stands for an option that was not given and has to stay empty: input_paths
    // adds the phenotype file and the marker list by that test.
    for (std::string* path : {&o.prefix, &o.vcf_file, &o.fam_file, &o.pheno_file, &o.marker_list}) {
        if (path->empty()) continue;
        if (path->find_first_of("\r\n") != std::string::npos)
            scan_error("the file name " + hapshare::quoted(*path) + " holds a line break");
        // The error code overload keeps a failure from throwing; the path then stays as it was
        // given. Normalising works on the text alone: run from /data/run, ../in/set becomes
        // /data/in/set.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
        if (!error) *path = absolute.lexically_normal().string();
    }
}

// hapshare-prepare's messages, when the reading it shares stops the scan,
// name this program.
std::string as_scan_message(std::string text) {
    const std::string prepare_prefix = "hapshare-prepare: ";
    // Replaces the name at the start of the text or of a line; inside a sentence it stays, since
    // there it may mean the other program. Stepping one character past each match, replaced or
    // not, keeps the search from finding it again.
    for (std::size_t at = 0; (at = text.find(prepare_prefix, at)) != std::string::npos;) {
        if (at == 0 || text[at - 1] == '\n') text.replace(at, prepare_prefix.size(), "hapshare-scan: ");
        at += 1;
    }
    return text;
}

}  // namespace

// Returns -1 when the scan should go on, otherwise the exit status: 0 after help or version, 2 for
// a command line that does not parse, 1 for a window size below 1.
int parse_scan_command_line(int argc, const char* const* argv, scan_options& o, std::ostream& out, std::ostream& err,
                            const char* threads_variable) {
    CLI::App app{description, "hapshare-scan"};
    app.footer(footer);
    // CLI11 keeps references to the variables bound here and fills them in app.parse, so these
    // locals must outlive that call. The words are turned into settings afterwards by
    // apply_option_words.
    prepare::option_words words;
    prepare::add_input_options(app, o.input, words);
    app.add_option("--chr", o.input.chromosomes,
                   "scan only these chromosomes (default: every chromosome of the input), one window set each")
        ->type_name("CHR[,CHR...]")
        ->delimiter(',')
        ->group("Markers");

    // Held as text because the option takes a number or the word all. It is set before the option
    // is added so that capture_default_str can show the default in the help.
    std::string window = std::to_string(default_window);
    app.add_option("--window", window,
                   "markers per window, or all for one window of every marker of each chromosome")
        ->type_name("N|all")
        ->capture_default_str()
        ->group("Windows");
    auto* step = app.add_option("--step", o.step,
                                 "markers from the start of one window to the start of the next (default: half "
                                 "the window, at least 1)")
                     ->type_name("S")
                     ->group("Windows");

    prepare::add_analysis_options(app, o.input, words);

    std::string threads;
    app.add_option("--threads", threads,
                   "threads, 1 to 1024 (default: HAPSHARE_THREADS, else every core): windows run side by side, "
                   "each with its share; the outputs are the same for every N")
        ->type_name("N")
        ->group("Output");
    app.add_option("-o,--out", o.out_dir,
                   "the scan directory (created when missing): new, empty, or a scan's, which the same "
                   "command resumes")
        ->type_name("DIR")
        ->required()
        ->group("Output");
    app.add_flag("--keep-windows", o.keep_windows,
                 "keep every window's whole run directory under DIR/windows (default: only what the tables, a "
                 "resume and the gathering need)")
        ->group("Output");
    app.add_flag("--restart", o.restart,
                 "scan again from nothing in a DIR that holds a scan of other settings or input files")
        ->group("Output");

    bool plan_flag = false, gather_flag = false;
    auto* plan = app.add_flag("--plan", plan_flag, "read the input and write the plan DIR/scan.plan (its windows), then stop")
                     ->group("Workflow (one step per job)");
    auto* run_window = app.add_option("--run-window", o.window_name,
                                      "run the planned window NAME (a window line of DIR/scan.plan) alone")
                           ->type_name("NAME")
                           ->group("Workflow (one step per job)");
    auto* gather = app.add_flag("--gather", gather_flag, "write the tables, plots and scan.log from every window of DIR, which "
                                            "must all be done")
                       ->group("Workflow (one step per job)");
    // These calls cover the three pairs of step options, so at most one of them can be given and
    // the order of the tests after parsing does not matter.
    plan->excludes(run_window)->excludes(gather);
    run_window->excludes(gather);
    app.set_version_flag("--version", "hapshare-scan " + std::string(program_version));

    try {
        app.parse(argc, argv);
        if (plan->count() > 0) o.step_kind = scan_step::plan;
        if (run_window->count() > 0) o.step_kind = scan_step::window;
        if (gather->count() > 0) o.step_kind = scan_step::gather;
        const bool from_plan = o.step_kind == scan_step::window || o.step_kind == scan_step::gather;
        if (from_plan) {
            // The plan holds the input and the settings; a job names only the
            // scan directory (and its threads).
            for (const CLI::Option* option : app.get_options()) {
                const std::string name = option->get_name();
                // Lets through what a job may set for itself; --keep-windows passes for
                // --run-window but not for --gather. For example, --run-window NAME with --step 5
                // stops here with an error that names --step.
                if (option->count() == 0 || name == "--out" || name == "--threads" || name == "--run-window" ||
                    name == "--gather" || (name == "--keep-windows" && o.step_kind == scan_step::window))
                    continue;
                throw CLI::ValidationError(name, std::string("a ") +
                                                     (o.step_kind == scan_step::window ? "--run-window" : "--gather") +
                                                     " job takes its settings from the plan: give only --out" +
                                                     (o.step_kind == scan_step::window ? ", --threads and --keep-windows"
                                                                                       : " and --threads"));
            }
        } else {
            prepare::apply_option_words(words, o.input);
        }
        if (window == "all")
            o.window = 0;
        else if (!parse_int(window, o.window))
            throw CLI::ValidationError("--window", "takes a number of markers or all, not " + hapshare::quoted(window));
        // Remembered apart from the value, so that check_scan_options can refuse a --step given
        // together with --window all. A step is derived here just for a positive window size.
        o.step_given = step->count() > 0;
        if (!o.step_given && o.window > 0) o.step = half_window_step(o.window);
        // --threads, else the variable; either must be a thread count.
        const char* variable = std::getenv(threads_variable);
        // The option wins over the variable, and an empty variable counts as not set. With
        // neither, o.threads keeps the value it came with. The error names whichever source
        // supplied the text.
        const bool from_option = !threads.empty();
        if (from_option || (variable != nullptr && *variable != '\0')) {
            const std::string text = from_option ? threads : variable;
            if (!read_thread_count(text, o.threads))
                throw CLI::ValidationError(from_option ? "--threads" : threads_variable,
                                           "takes a whole number of threads from 1 to " +
                                               std::to_string(max_threads) + ", not " + hapshare::quoted(text));
        }
    } catch (const CLI::ParseError& e) {
        // CLI11 reports help and version through the same exception type, with status 0. Its
        // various error codes are folded into 2.
        const int status = app.exit(e, out, err);
        return status == 0 ? 0 : 2;
    }
    // Tests the text as well as the number, because --window all also leaves 0 in o.window.
    if (window != "all" && o.window < 1) {
        // A value a scan cannot run with, like --step 0: status 1. (0 stands
        // for --window all inside the program.)
        out << "hapshare-scan: --window must be at least 1 marker, found " << o.window << "\n";
        return 1;
    }
    o.command_line = prepare::command_line_text(argc, argv);
    o.input.out_dir = o.out_dir;
    return -1;
}

void check_scan_options(const scan_options& o) {
    // These two steps take their settings from the plan, and parsing has already refused other
    // options, so there is nothing here to check.
    if (o.step_kind == scan_step::window || o.step_kind == scan_step::gather) return;
    if (o.window == 0) {
        if (o.step_given) scan_error("--step moves windows of N markers; --window all has one window per chromosome");
    } else {
        // With a window of 50, a step of 50 sets windows edge to edge; 51 would leave one marker
        // out between neighbours.
        if (o.step < 1 || o.step > o.window)
            scan_error("--step must be at least 1 and at most the window's " + std::to_string(o.window) +
                       " markers (no marker between windows left out), found " + std::to_string(o.step));
    }
    prepare::check_options(o.input);
}

int scan_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    scan_options options;
    const int status = parse_scan_command_line(argc, argv, options, out, err);
    // Zero also ends here: help or version has been printed and no scan should follow.
    if (status >= 0) return status;
    try {
        check_scan_options(options);
        make_inputs_absolute(options.input);
        progress_meter progress = terminal_progress();
        out << run_scan(options, &progress);
        out.flush();
        return 0;
    } catch (const run_stop& stop) {
        // Flushed first so that earlier output is not held back behind a message that may go to
        // the other stream.
        out.flush();
        (stop.to_stderr ? err : out) << as_scan_message(stop.text);
        return stop.status;
    } catch (const std::exception& e) {
        // Running out of memory becomes a one-line message and status 1; another exception goes on
        // to the caller unchanged.
        if (!is_out_of_memory(e)) throw;
        err << out_of_memory_text("hapshare-scan");
        return 1;
    }
}

}  // namespace hapshare::scan
