#include "prepare/command_line.h"

#include <CLI/CLI.hpp>


#include "driver/version.h"
#include "numeric/run_stop.h"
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
    std::string text_prefix, binary_prefix;

    auto* file = app.add_option("--file", text_prefix, "PLINK text fileset PREFIX.ped + PREFIX.map")
                     ->type_name("PREFIX")
                     ->group("Input (one of --file, --bfile, --vcf)");
    auto* bfile = app.add_option("--bfile", binary_prefix, "PLINK binary fileset PREFIX.bed + PREFIX.bim + PREFIX.fam")
                      ->type_name("PREFIX")
                      ->group("Input (one of --file, --bfile, --vcf)");
    auto* vcf = app.add_option("--vcf", o.vcf_file, "VCF or BCF file, plain or bgzipped")
                    ->type_name("FILE")
                    ->group("Input (one of --file, --bfile, --vcf)");
    auto* fam = app.add_option("--fam", o.fam_file, "PLINK .fam file: the pedigree of the VCF samples")
                    ->type_name("FILE")
                    ->group("Input (one of --file, --bfile, --vcf)");
    std::string vcf_ids = "iid", mendel_errors = "untype";
    app.add_option("--vcf-ids", vcf_ids,
                   "how VCF sample names meet .fam persons: iid (the IID), or fid_iid (FID_IID, as plink "
                   "--recode vcf writes them)")
        ->type_name("iid|fid_iid")
        ->check(CLI::IsMember({"iid", "fid_iid"}).description(""))
        ->capture_default_str()
        ->group("Input (one of --file, --bfile, --vcf)")
        ->needs(vcf);
    file->excludes(bfile)->excludes(vcf);
    bfile->excludes(vcf);
    vcf->needs(fam);
    fam->needs(vcf);

    auto* pheno = app.add_option("--pheno", o.pheno_file,
                                 "phenotype file: FID, IID, phenotype columns (header line FID IID NAME ... optional); "
                                 "default: the sixth .ped/.fam column")
                      ->type_name("FILE")
                      ->group("Phenotype");
    app.add_option("--pheno-name", o.pheno_name, "the --pheno column to use (default: the first phenotype column)")
        ->type_name("NAME")
        ->group("Phenotype")
        ->needs(pheno);

    app.add_option("--region", o.region, "keep the markers of CHR, or of CHR from FROM to TO base pairs inclusive")
        ->type_name("CHR[:FROM-TO]")
        ->group("Markers");
    app.add_option("--markers", o.marker_list, "keep the markers whose ids the file lists (first word of each line)")
        ->type_name("FILE")
        ->group("Markers");

    app.add_flag("--strict", o.strict,
                 "refuse a child with a parent missing from the file and a parent of the wrong sex "
                 "(default: drop the child, warn about the parent)")
        ->group("Pedigree");
    app.add_option("--mendel-errors", mendel_errors,
                   "a family whose genotypes at a marker break Mendel's rules: untype sets the offending "
                   "genotypes untyped and lists them, stop refuses the input")
        ->type_name("untype|stop")
        ->check(CLI::IsMember({"untype", "stop"}).description(""))
        ->capture_default_str()
        ->group("Pedigree");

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

    app.add_option("--replicates", o.replicates, "permutation replicates of the association test")
        ->capture_default_str()
        ->group("Analysis");
    app.add_option("--segment-length", o.segment_length, "markers per segment of the haplotype reconstruction")
        ->capture_default_str()
        ->group("Analysis");
    bool keep_traits = false, no_test = false;
    app.add_flag("--no-centre", keep_traits,
                 "keep the traits as they are (default: centre them on the children's mean)")
        ->group("Analysis");
    auto* merge = app.add_flag("--merge", o.merge, "merge rare haplotypes into their nearest common one")
                      ->group("Analysis");
    app.add_option("--cutoff", o.cutoff, "haplotype frequency below which --merge counts a haplotype as rare")
        ->capture_default_str()
        ->needs(merge)
        ->group("Analysis");
    app.add_flag("--no-test", no_test, "reconstruct haplotypes only, without the association test")->group("Analysis");
    app.set_version_flag("--version", "hapshare-prepare " + std::string(program_version));

    try {
        app.parse(argc, argv);
        if (text_prefix.empty() && binary_prefix.empty() && o.vcf_file.empty())
            throw CLI::RequiredError("one of --file, --bfile, --vcf");
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? 0 : 2;
    }
    o.centre = !keep_traits;
    o.test = !no_test;
    o.command_line = command_line_text(argc, argv);
    o.vcf_ids = vcf_ids == "iid" ? vcf_sample_ids::iid : vcf_sample_ids::fid_iid;
    o.mendel_errors = mendel_errors == "untype" ? mendel_mode::untype : mendel_mode::stop;
    if (!text_prefix.empty()) {
        o.kind = input_kind::plink_text;
        o.prefix = text_prefix;
    } else if (!binary_prefix.empty()) {
        o.kind = input_kind::plink_binary;
        o.prefix = binary_prefix;
    } else {
        o.kind = input_kind::vcf;
    }
    return -1;
}

int prepare_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    prepare_options options;
    const int status = parse_command_line(argc, argv, options, out, err);
    if (status >= 0) return status;
    try {
        out << run_prepare(options);
        out.flush();
        return 0;
    } catch (const run_stop& stop) {
        (stop.to_stderr ? err : out) << stop.text;
        return stop.status;
    } catch (const std::exception& e) {
        if (!is_out_of_memory(e)) throw;
        err << out_of_memory_text("hapshare-prepare");
        return 1;
    }
}

}  // namespace hapshare::prepare
