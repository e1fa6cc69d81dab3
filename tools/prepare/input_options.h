#pragma once
// The command-line options hapshare-prepare and hapshare-scan share, declared
// once so that both read their input the same way: the input files (one of
// --file, --bfile, --vcf with --fam), the phenotype, the markers, the
// pedigree checks, and the analysis options that go into `parameters`.
#include <string>

#include "prepare/prepare_options.h"

namespace CLI {
class App;
}

namespace hapshare::prepare {

// What CLI11 fills as words before they become prepare_options.
struct option_words {
    std::string text_prefix, binary_prefix;
    std::string vcf_ids = "iid", mendel_errors = "untype";
    bool keep_traits = false;
};

// The groups "Input", "Phenotype", "Markers" and "Pedigree", in that order.
void add_input_options(CLI::App& app, prepare_options& options, option_words& words);

// The group "Analysis": --replicates, --segment-length, --no-centre, --merge
// and --cutoff.
void add_analysis_options(CLI::App& app, prepare_options& options, option_words& words);

// After parsing: throws CLI11's RequiredError when no input was named, else
// turns the words into `options` (the input kind and prefix, the VCF sample
// ids, the Mendelian mode, trait centring).
void apply_option_words(const option_words& words, prepare_options& options);

}  // namespace hapshare::prepare
