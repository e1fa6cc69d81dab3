/*
 * Declares the options of hapshare-prepare and turns the raw words of some of them into enums and
 * flags. Options that need no translation are bound straight to prepare_options; the rest are
 * collected in option_words, which apply_option_words reads after parsing. Rules between options
 * are given to CLI11 as excludes and needs, except that some input must be named, which is checked
 * afterwards.
 */
#include "prepare/input_options.h"

#include <CLI/CLI.hpp>

namespace hapshare::prepare {

// The option pointers are kept in locals only where another option has to refer to them.
void add_input_options(CLI::App& app, prepare_options& o, option_words& words) {
    const char* const input = "Input (one of --file, --bfile, --vcf)";
    auto* file = app.add_option("--file", words.text_prefix, "PLINK text fileset PREFIX.ped + PREFIX.map")
                     ->type_name("PREFIX")
                     ->group(input);
    auto* bfile =
        app.add_option("--bfile", words.binary_prefix, "PLINK binary fileset PREFIX.bed + PREFIX.bim + PREFIX.fam")
            ->type_name("PREFIX")
            ->group(input);
    auto* vcf = app.add_option("--vcf", o.vcf_file, "VCF or BCF file, plain or bgzipped")->type_name("FILE")->group(input);
    auto* fam = app.add_option("--fam", o.fam_file, "PLINK .fam file: the pedigree of the VCF samples")
                    ->type_name("FILE")
                    ->group(input);
    // The empty description stops CLI11 from adding its own list of accepted words to the help,
    // where the type name already shows them.
    app.add_option("--vcf-ids", words.vcf_ids,
                   "how VCF sample names meet .fam persons: iid (the IID), or fid_iid (FID_IID, as plink "
                   "--recode vcf writes them)")
        ->type_name("iid|fid_iid")
        ->check(CLI::IsMember({"iid", "fid_iid"}).description(""))
        ->capture_default_str()
        ->group(input)
        ->needs(vcf);
    // CLI11 applies an exclusion in both directions, so three calls cover the three pairs of
    // inputs.
    file->excludes(bfile)->excludes(vcf);
    bfile->excludes(vcf);
    // Unlike excludes, needs works one way, hence a line for each direction: --vcf without --fam
    // and --fam without --vcf are both refused.
    vcf->needs(fam);
    fam->needs(vcf);

    auto* pheno = app.add_option("--pheno", o.pheno_file,
                                 "phenotype file: FID, IID, phenotype columns (header line FID IID NAME ... optional); "
                                 "default: the sixth .ped/.fam column")
                      ->type_name("FILE")
                      ->group("Phenotype");
    // A column name has no meaning for the sixth .ped/.fam column, so it is accepted only along
    // with --pheno.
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
    app.add_option("--mendel-errors", words.mendel_errors,
                   "a family whose genotypes at a marker break Mendel's rules: untype sets the offending "
                   "genotypes untyped and lists them, stop refuses the input")
        ->type_name("untype|stop")
        ->check(CLI::IsMember({"untype", "stop"}).description(""))
        ->capture_default_str()
        ->group("Pedigree");
}

void add_analysis_options(CLI::App& app, prepare_options& o, option_words& words) {
    app.add_option("--replicates", o.replicates, "permutation replicates of the association test")
        ->capture_default_str()
        ->group("Analysis");
    app.add_option("--segment-length", o.segment_length, "markers per segment of the haplotype reconstruction")
        ->capture_default_str()
        ->group("Analysis");
    // Stored as the opposite of the final `centre` field; apply_option_words inverts it.
    app.add_flag("--no-centre", words.keep_traits,
                 "keep the traits as they are (default: centre them on the children's mean)")
        ->group("Analysis");
    auto* merge = app.add_flag("--merge", o.merge, "merge rare haplotypes into their nearest common one")
                      ->group("Analysis");
    // Giving --cutoff without --merge is a usage error, so it cannot be set without effect.
    app.add_option("--cutoff", o.cutoff, "haplotype frequency below which --merge counts a haplotype as rare")
        ->capture_default_str()
        ->needs(merge)
        ->group("Analysis");
}

void apply_option_words(const option_words& words, prepare_options& o) {
    // Throws a CLI11 error, so the call belongs inside the handler that surrounds the parse.
    if (words.text_prefix.empty() && words.binary_prefix.empty() && o.vcf_file.empty())
        throw CLI::RequiredError("one of --file, --bfile, --vcf");
    o.centre = !words.keep_traits;
    // Comparing with one word is enough here and for the Mendel mode: the IsMember checks limit
    // what a user can give to two words each.
    o.vcf_ids = words.vcf_ids == "iid" ? vcf_sample_ids::iid : vcf_sample_ids::fid_iid;
    o.mendel_errors = words.mendel_errors == "untype" ? mendel_mode::untype : mendel_mode::stop;
    // After a parse the exclusions leave one input kind at most, so the order of these tests
    // decides nothing.
    if (!words.text_prefix.empty()) {
        o.kind = input_kind::plink_text;
        o.prefix = words.text_prefix;
    } else if (!words.binary_prefix.empty()) {
        o.kind = input_kind::plink_binary;
        o.prefix = words.binary_prefix;
    } else {
        // Reached only with a VCF file named, since the check at the top ruled out having no
        // input. `prefix` is left alone; the path is already in `vcf_file`.
        o.kind = input_kind::vcf;
    }
}

}  // namespace hapshare::prepare
