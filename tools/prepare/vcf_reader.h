#pragma once
// A VCF or BCF file (plain or bgzipped, read through htslib) with a PLINK
// .fam file for the pedigree. VCF samples are matched to .fam persons by
// IID; a .fam person without a sample is written untyped, a sample without
// a .fam person is ignored. Every record keeps all its alleles: REF is
// allele 0 and ALT n is allele n, so a multi-allelic record has k alleles.
#include <string>

#include "prepare/marker_filter.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

source_data read_vcf(const std::string& vcf_path, const std::string& fam_path, const marker_filter& filter);

}  // namespace hapshare::prepare
