#pragma once
// The files of a prepared run directory:
// - `parameters`: hapshare's fixed 24-line layout;
// - the pedigree file: a header line, then per family the father, the mother
//   and the children, one person per line: family number (1..F), person
//   number (its line among the person lines), the father's and the mother's
//   person numbers (0 0 for the parents), the trait as the input wrote it
//   (nan for a parent without one; hapshare ignores parents' traits), and the
//   two allele codes of every marker, smaller code first (-1 untyped);
// - alleles.tsv: a header line, then one line per marker and code, markers in
//   run order: id, position, code, the original allele, chromosome (the
//   layout hapshare-plot --markers reads to label haplotypes);
// - families.tsv: each family number with its FID, parents and children.
#include <string>
#include <vector>

#include "prepare/family_builder.h"
#include "prepare/phenotypes.h"
#include "prepare/prepare_options.h"
#include "prepare/recode.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

struct prepared_run {
    const prepare_options& options;
    const source_data& source;
    const std::vector<trait_value>& traits;
    const family_plan& families;
    const marker_plan& markers;
};

int person_line_count(const family_plan& families);

std::string parameters_text(const prepared_run& run);
std::string pedigree_text(const prepared_run& run);
std::string alleles_text(const prepared_run& run);
std::string families_text(const prepared_run& run);

// The side files' names, next to `parameters` in the run directory.
inline const char* const alleles_file_name = "alleles.tsv";
inline const char* const families_file_name = "families.tsv";

// Writes the four files into options.out_dir (created when missing).
void write_run_directory(const prepared_run& run);

}  // namespace hapshare::prepare
