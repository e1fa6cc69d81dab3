/*
 * Turns the arguments into prepare_options and maps the outcome of the run to an exit status.
 * parse_command_line registers the options with CLI11, parses, then translates the word-valued
 * options into their final fields. prepare_main goes on to run_prepare only when that returns -1,
 * and prints either the report or the message of whatever stopped the run.
 */
#include "prepare/command_line.h"

#include <CLI/CLI.hpp>


#include "driver/version.h"
#include "numeric/run_stop.h"
#include "prepare/input_options.h"
#include "prepare/prepare_run.h"
#include "prepare/run_directory.h"

namespace hapshare::prepare {

namespace {

const char* const description =
    "Writes a directory hapshare can run in from a PLINK fileset (text .ped + .map, or binary\n"
    ".bed + .bim + .fam) or from a VCF/BCF file with a PLINK .fam file for the pedigree:\n"
    "  parameters     hapshare's run parameters\n"
    "  pedigree.txt   the nuclear families, alleles coded 0..k-1 (-1 untyped)\n"
    "  alleles.tsv    each marker's id, chromosome, position, and codes with their original alleles\n"
    "  families.tsv   each family number with its FID, father, mother and children\n"
    "  prepare.log    the version, the command line and the whole report\n"
    "Then run hapshare in that directory. The report on standard output says what was dropped and why.\n"
    "The files depend on the data alone, not on the format, the order of the lines or which allele is REF.";

const char* const footer =
    "Pedigree: a child with both parents in the file (same FID) belongs to their nuclear family; a FID\n"
    "with several couples (half siblings, several generations) is split into one family per couple.\n"
    "Children with a parent missing from the file and children without a phenotype (-9 or NA) are\n"
    "dropped, then families left without children. Families are written by FID, father and mother,\n"
    "children by IID. Genotypes of a family that break Mendel's rules at a marker are set untyped.\n"
    "The markers must lie on one chromosome; they are written in position order.";

}  // namespace

int parse_command_line(int argc, const char* const* argv, prepare_options& o, std::ostream& out, std::ostream& err) {
    CLI::App app{description, "hapshare-prepare"};
    app.footer(footer);
    // CLI11 keeps references to the fields of `words` and `o` and fills them during parse, so both
    // must outlive `app`.
    option_words words;
    add_input_options(app, o, words);

    app.add_option("-o,--out", o.out_dir,
                   "run directory to write (created when missing); it may hold only files hapshare-prepare wrote")
        ->type_name("DIR")
        ->required()
        ->group("Output");
    app.add_flag("--force", o.force, "write into the --out directory even when it holds other files")
        ->group("Output");
    app.add_option("--pedigree-file", o.pedigree_name, "name of the pedigree file in the run directory")
        ->type_name("NAME")
        ->capture_default_str()
        ->group("Output");
    app.add_option("--output-file", o.output_name, "name of the report file hapshare will write")
        ->type_name("NAME")
        ->capture_default_str()
        ->group("Output");

    add_analysis_options(app, o, words);
    // The switch is negative while the option field is positive, so it is read into a local and
    // inverted after a successful parse.
    bool no_test = false;
    app.add_flag("--no-test", no_test, "reconstruct haplotypes only, without the association test")->group("Analysis");
    app.set_version_flag("--version", "hapshare-prepare " + std::string(program_version));

    try {
        app.parse(argc, argv);
        // Stays inside the try: it throws a CLI11 error when no input was named, which is then
        // reported like any other usage error. It must follow parse, which fills `words`.
        apply_option_words(words, o);
    } catch (const CLI::ParseError& e) {
        // CLI11 also signals --help and --version by exception; exit prints those on `out` and
        // gives 0. Its various nonzero error codes are folded into the single status 2.
        const int status = app.exit(e, out, err);
        return status == 0 ? 0 : 2;
    }
    o.test = !no_test;
    o.command_line = command_line_text(argc, argv);
    return -1;
}

int prepare_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    prepare_options options;
    const int status = parse_command_line(argc, argv, options, out, err);
    // A status of 0 also ends here, after --help or --version; the options may then be only partly
    // filled and must not be used.
    if (status >= 0) return status;
    try {
        // run_prepare returns the whole report as one value, so nothing of it is printed when it
        // throws.
        out << run_prepare(options);
        out.flush();
        return 0;
    } catch (const run_stop& stop) {
        (stop.to_stderr ? err : out) << stop.text;
        return stop.status;
    } catch (const std::exception& e) {
        // Only running out of memory is turned into a message and status 1; any other exception is
        // passed on to the caller.
        if (!is_out_of_memory(e)) throw;
        err << out_of_memory_text("hapshare-prepare");
        return 1;
    }
}

}  // namespace hapshare::prepare
