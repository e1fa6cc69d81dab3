/*
 * Compares every file the run directory will receive with every input file, and ends the run at
 * the first pair that is the same file. Both lists are derived from the options alone, by
 * input_files and output_files, so the check can run before any input is read. A new input option
 * or output file has to be added to the matching list, or it goes unchecked.
 */
#include "prepare/output_names.h"

#include <filesystem>
#include <string>
#include <vector>

#include "driver/results_table.h"
#include "io/file_checks.h"
#include "merge/merge_rare.h"
#include "numeric/run_stop.h"
#include "prepare/run_directory.h"
#include "prepare/writers.h"

namespace hapshare::prepare {

namespace {

struct named_file {
    std::string path;
    std::string what;  // how messages describe it
};

// The input kind decides which option fields count; the phenotype file and marker list join only
// when named, since an empty path stands for an option not given.
std::vector<named_file> input_files(const prepare_options& o) {
    std::vector<named_file> inputs;
    switch (o.kind) {
        case input_kind::plink_text:
            for (const char* extension : {".ped", ".map"}) inputs.push_back({o.prefix + extension, "--file"});
            break;
        case input_kind::plink_binary:
            for (const char* extension : {".bed", ".bim", ".fam"}) inputs.push_back({o.prefix + extension, "--bfile"});
            break;
        case input_kind::vcf:
            inputs.push_back({o.vcf_file, "--vcf"});
            inputs.push_back({o.fam_file, "--fam"});
            break;
    }
    if (!o.pheno_file.empty()) inputs.push_back({o.pheno_file, "--pheno"});
    if (!o.marker_list.empty()) inputs.push_back({o.marker_list, "--markers"});
    return inputs;
}

std::vector<named_file> output_files(const prepare_options& o) {
    // Joining with the path operator means an absolute name replaces the directory: on Linux,
    // "run" and "/data/x.txt" give "/data/x.txt", which is then the path compared.
    const auto in_run = [&](const std::string& name) { return (std::filesystem::path(o.out_dir) / name).string(); };
    std::vector<named_file> outputs = {
        {in_run("parameters"), "the parameters file"},
        {in_run(o.pedigree_name), "the pedigree file (--pedigree-file)"},
        {in_run(alleles_file_name), "the allele table"},
        {in_run(families_file_name), "the family table"},
        {in_run(log_file_name), "the log"},
        {in_run(o.output_name), "hapshare's output file (--output-file)"},
    };
    // These two tables are listed only when the options request them, so a clash with a table that
    // is not requested does not stop the run.
    if (o.test) outputs.push_back({in_run(results_table_path(o.output_name)), "hapshare's results table"});
    if (o.merge) outputs.push_back({in_run(merged_table_file), "hapshare's merged table"});
    return outputs;
}

}  // namespace

void check_outputs_spare_inputs(const prepare_options& o) {
    for (const named_file& out : output_files(o))
        for (const named_file& in : input_files(o))
            if (same_file(out.path, in.path))
                stop_run("hapshare-prepare: " + out.what + " " + out.path + " is the input file " + in.path + " (" +
                             in.what + "); writing it would destroy the input: choose another name or --out "
                             "directory\n",
                         1);
}

}  // namespace hapshare::prepare
