#pragma once
// The files of a simulated run directory. Each text is built whole, then
// written through a temporary file so that no file is ever left half-written.
#include <string>

#include "simulate/families.h"
#include "simulate/options.h"
#include "simulate/panel.h"

namespace hapshare::simulate {

// `parameters`, in the fixed line layout hapshare reads.
std::string parameters_text(const simulate_options& options, const haplotype_panel& panel,
                            const simulated_dataset& data);
// The pedigree file: a header line, then famid pid fid mid trait and two
// alleles per marker for each person. Genotypes are written smaller allele
// first (an untyped -1 first), as a genotyping file would, so the parents'
// phase is not given away.
std::string pedigree_text(const simulated_dataset& data);
// plink.ped: FID IID PAT MAT SEX PHENO, then alleles 1 (REF) / 2 (ALT) / 0;
// a half-typed genotype becomes 0 0. Parents' phenotype is -9.
std::string plink_ped_text(const simulated_dataset& data);
// plink.map: chromosome, SNP id, centimorgans, base pairs.
std::string plink_map_text(const simulate_options& options, const haplotype_panel& panel,
                           const simulated_dataset& data);
// The options in effect and what came of them.
std::string run_info_text(const simulate_options& options, const haplotype_panel& panel, const simulated_dataset& data);

// A child's trait as both pedigree files write it.
std::string trait_text(double trait);

// Creates the directory if needed and writes all five files into it.
void write_run_directory(const simulate_options& options, const haplotype_panel& panel, const simulated_dataset& data);

}  // namespace hapshare::simulate
