/*
 * Runs the command from its arguments to its exit status. The arguments are parsed in full first,
 * and help and version are answered before a file is read. A scan directory then goes to
 * plot_scan; otherwise the paths are resolved, the run is loaded, both charts are built and the
 * files are written together. Faults travel as exceptions and are turned into a message and a
 * status in run_plot_command alone, with 2 for the command line and the status of the stop for the
 * rest.
 */
#include "plot/plot_command.h"

#include "driver/version.h"

#include <filesystem>
#include <optional>

#include "driver/version.h"
#include "io/output_file.h"
#include "numeric/run_stop.h"
#include <cstdio>

#include "plot/frequency_plot.h"
#include "plot/inflation.h"
#include "plot/scan_plot.h"
#include "plot/plot_inputs.h"
#include "plot/pvalue_plot.h"
#include "plot/svg_writer.h"

namespace hapshare::plot {

namespace {

// The options, default paths and statuses told here are coded separately in parse_options,
// resolve_sources, plot_scan and default_prefix; a change there needs its counterpart in this
// text.
constexpr const char* usage_text =
    "Usage: hapshare-plot [options] [RUN_DIR]\n"
    "       hapshare-plot --scan SCAN_DIR [--prefix PREFIX]\n"
    "\n"
    "Draws a finished hapshare run: a regional plot of -log10 p of every marker\n"
    "against its position (PREFIX.pvalues.svg), and a bar chart of the haplotype\n"
    "frequencies of the report (PREFIX.haplotypes.svg).\n"
    "Both tails are drawn: the upper one (the output file's p-values; high-trait\n"
    "children share more around the marker) and the lower one (they share less).\n"
    "The lower tail and the two-sided p-values come from the run's results table\n"
    "beside the output file; the overall two-sided p-value, drawn as a line, is\n"
    "the one to read when no direction was chosen in advance. A run without the\n"
    "table is drawn with 1 - p as the other tail and the overall upper p-value.\n"
    "A p-value of 0 (no replicate reached the observed statistic) is drawn at\n"
    "1/(2R) as an open triangle. Hovering a point gives its marker and p-values.\n"
    "\n"
    "  RUN_DIR             the directory the run was made in (default: the current\n"
    "                      one); its file `parameters` gives the marker positions,\n"
    "                      the replicate count and the output file's name\n"
    "  --parameters FILE   the run's parameters file (default: RUN_DIR/parameters,\n"
    "                      or the one beside --results when no RUN_DIR is given)\n"
    "  --results FILE      the run's output file (default: the name on line 5 of\n"
    "                      the parameters file, in its directory)\n"
    "  --markers FILE      marker names: one line \"id position\" per marker, in run\n"
    "                      order; hapshare-prepare's allele table (id, position,\n"
    "                      code, allele) also labels haplotypes in the original alleles\n"
    "  --table FILE        the run's results table (default: the output file with\n"
    "                      its extension replaced by .pvalues.tsv, read when it is\n"
    "                      there); it must fit the output file's p-values\n"
    "  --haplotypes FILE   chart the haplotype table of FILE instead of the output\n"
    "                      file's report: mergerare.txt after a run with merging\n"
    "  --prefix PREFIX     where to write (default: the output file without its\n"
    "                      extension, e.g. results.txt gives results.pvalues.svg;\n"
    "                      with --scan, SCAN_DIR/scan)\n"
    "  --scan SCAN_DIR     draw a scan from SCAN_DIR/markers.tsv and windows.tsv\n"
    "                      instead: PREFIX.svg, -log10 of every window's two-sided\n"
    "                      p along each chromosome with its markers and its\n"
    "                      scan-wide p, and PREFIX.qq.svg, the QQ plot of the\n"
    "                      windows' p-values with the genomic inflation factor\n"
    "  -h, --help          show this text\n"
    "  --version           print the version and stop\n"
    "\n"
    "A fault prints one line on standard error and ends with status 1 (status 2\n"
    "for a fault in the command line).\n";

struct plot_options {
    std::optional<std::string> run_dir;
    std::optional<std::string> parameters;
    // An empty string means that the option was not given. This is unambiguous because
    // parse_options refuses empty values.
    std::string results, markers, haplotypes, table, prefix;
    std::optional<std::string> scan;
    bool help = false;
    bool version = false;
};

// Thrown by parse_options only and not derived from std::exception. It has to be caught by its own
// type, as the first try block of run_plot_command does.
struct usage_fault {
    std::string text;
};

plot_options parse_options(const std::vector<std::string>& args) {
    plot_options options;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // Gives the value of the current option, from "--results=FILE" or from the next argument.
        // In the second form it moves k forward, so the loop does not read the value again as an
        // argument; it must therefore be called just once per option. arg stays bound to the
        // option itself when k moves.
        auto value = [&](const std::string& name) {
            // The first '=' ends the name, so "--results=a=b" gives the file name "a=b".
            const std::size_t equals = arg.find('=');
            std::string given;
            if (equals != std::string::npos)
                given = arg.substr(equals + 1);
            else if (k + 1 < args.size())
                given = args[++k];
            // Catches both "--results=" and an option that stands last with nothing after it.
            if (given.empty()) throw usage_fault{name + " needs a file name"};
            return given;
        };
        // Without an '=' find returns npos and the name is the whole argument.
        const std::string name = arg.substr(0, arg.find('='));
        // The options without a value are compared with arg, not name, so "--help=x" is reported
        // as an unknown option.
        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (name == "--parameters")
            options.parameters = value(name);
        else if (name == "--results")
            options.results = value(name);
        else if (name == "--markers")
            options.markers = value(name);
        else if (name == "--haplotypes")
            options.haplotypes = value(name);
        else if (name == "--table")
            options.table = value(name);
        else if (name == "--prefix")
            options.prefix = value(name);
        else if (name == "--scan")
            options.scan = value("--scan");
        else if (arg.starts_with("-") && arg != "-")
            throw usage_fault{"unknown option " + arg};
        else if (options.run_dir)
            throw usage_fault{"more than one run directory: " + *options.run_dir + " and " + arg};
        else
            options.run_dir = arg;
    }
    // Checked after the loop so that the order of the arguments does not matter. --prefix is not
    // listed, since a scan uses it too.
    if (options.scan && (options.run_dir || options.parameters || !options.results.empty() ||
                         !options.markers.empty() || !options.haplotypes.empty() || !options.table.empty()))
        throw usage_fault{"--scan draws a scan directory and takes no run directory, --parameters, --results, "
                          "--markers, --table or --haplotypes"};
    return options;
}

// The scan plot and the QQ plot of a scan directory.
int plot_scan(const plot_options& options, std::ostream& out) {
    // The tables are read before the prefix is worked out or a plot is written, so a fault in
    // reading them leaves no output.
    const scan::scan_tables tables = scan::read_scan_tables(*options.scan);
    const std::string prefix =
        options.prefix.empty() ? (std::filesystem::path(*options.scan) / "scan").string() : options.prefix;
    out << write_scan_plots(tables, prefix);
    return 0;
}

plot_sources resolve_sources(const plot_options& options) {
    namespace fs = std::filesystem;
    plot_sources sources;
    // An explicit --parameters wins. Next, --results without a run directory looks beside that
    // file: "out/r.txt" gives "out/parameters", and a bare "r.txt" gives "parameters". Otherwise
    // the run directory is used, or the current one.
    if (options.parameters)
        sources.parameters_path = *options.parameters;
    else if (!options.run_dir && !options.results.empty())
        sources.parameters_path = (fs::path(options.results).parent_path() / "parameters").string();
    else
        sources.parameters_path = (fs::path(options.run_dir.value_or(".")) / "parameters").string();
    // The default directory "." gives "./parameters", which is shortened to "parameters". Paths
    // derived from it, and messages that name it, then come without the "./".
    if (sources.parameters_path.starts_with("./")) sources.parameters_path.erase(0, 2);
    // Paths that were not given are passed on empty; no default is filled in for them here.
    sources.results_path = options.results;
    sources.markers_path = options.markers;
    sources.haplotypes_path = options.haplotypes;
    sources.table_path = options.table;
    return sources;
}

std::string default_prefix(const std::string& results_path) {
    // Only the last extension goes, and the directory stays: "out/a.b.txt" gives "out/a.b", so the
    // charts land beside the output file.
    return std::filesystem::path(results_path).replace_extension().string();
}

}  // namespace

int run_plot_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    plot_options options;
    try {
        // Parsing runs to the end before help is looked at, so a faulty argument beside --help
        // still gives status 2.
        options = parse_options(args);
    } catch (const usage_fault& fault) {
        err << "hapshare-plot: " << fault.text << " (see hapshare-plot --help)\n";
        return 2;
    }
    if (options.help) {
        out << usage_text;
        return 0;
    }
    if (options.version) {
        out << "hapshare-plot " << program_version << "\n";
        return 0;
    }
    try {
        // Stands inside the try block so that faults of a scan are reported in the same way as
        // those of a run.
        if (options.scan) return plot_scan(options, out);
        const plot_inputs inputs = load_plot_inputs(resolve_sources(options));
        // The default needs inputs.results_path, which may come from the parameters file, so the
        // prefix can be settled only after loading.
        const std::string prefix = options.prefix.empty() ? default_prefix(inputs.results_path) : options.prefix;
        const std::string pvalue_path = prefix + ".pvalues.svg", frequency_path = prefix + ".haplotypes.svg";
        // Both SVG texts are complete before the call starts, as they are its arguments. A fault
        // while drawing the second chart therefore leaves the first one unwritten as well.
        write_files_together({{pvalue_path, pvalue_plot_svg(inputs)}, {frequency_path, frequency_plot_svg(inputs)}});
        const int markers = inputs.results.marker_count;
        const std::size_t haplotypes = inputs.results.haplotypes.size();
        // Reported only after the write has returned, so a run that stops earlier does not claim a
        // file.
        out << "wrote " << pvalue_path << " (" << markers << (markers == 1 ? " marker)\n" : " markers)\n");
        out << "wrote " << frequency_path << " (" << haplotypes
            << (haplotypes == 1 ? " haplotype)\n" : " haplotypes)\n");
        return 0;
    } catch (const run_stop& stop) {
        // No newline is added: the text of a stop is expected to bring its own, as those passed to
        // stop_run by the marker reader do.
        err << "hapshare-plot: " << stop.text;
        return stop.status;
    } catch (const std::exception& e) {
        // Only running out of memory is turned into a message here. Other exceptions are passed on
        // unchanged to the caller.
        if (!is_out_of_memory(e)) throw;
        err << out_of_memory_text("hapshare-plot");
        return 1;
    }
}

}  // namespace hapshare::plot
