#pragma once
// The files of a prepared run directory:
// - `parameters`: hapshare's fixed 24-line layout;
// - the pedigree file: a header line, then per family the father, the mother
//   and the children, one person per line: family number (1..F), person
//   number (its line among the person lines), the father's and the mother's
//   person numbers (0 0 for the parents), the trait in its shortest text
//   (nan for a parent without one; hapshare ignores parents' traits), and the
//   two allele codes of every marker, smaller code first (-1 untyped);
// - alleles.tsv: a header line, then one line per marker and code, markers in
//   run order: id, position, code, the original allele, chromosome (the
//   layout hapshare-plot --markers reads to label haplotypes);
// - families.tsv: each family number with its FID, parents and children.
// Their texts depend on the data alone: the families, their members and the
// allele codes are in the orders of family_builder.h and run_markers.h.
#include <string>
#include <vector>

#include "prepare/prepare_input.h"
#include "prepare/prepare_options.h"
#include "prepare/run_markers.h"

namespace hapshare::prepare {

int person_line_count(const prepare_input& in);

std::string parameters_text(const prepare_options& options, const prepare_input& in, const run_markers& markers);
std::string pedigree_text(const prepare_input& in, const run_markers& markers);
std::string alleles_text(const prepare_input& in, const run_markers& markers);
std::string families_text(const prepare_input& in);

// The side files' names, next to `parameters` in the run directory.
inline const char* const alleles_file_name = "alleles.tsv";
inline const char* const families_file_name = "families.tsv";

struct run_file {
    std::string name;  // within the run directory
    std::string text;
};

// The four files above, `parameters` first.
std::vector<run_file> run_directory_files(const prepare_options& options, const prepare_input& in,
                                          const run_markers& markers);

}  // namespace hapshare::prepare
