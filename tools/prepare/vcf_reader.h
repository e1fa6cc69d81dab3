#pragma once
// A VCF or BCF file (plain or bgzipped, read through htslib) with a PLINK
// .fam file for the pedigree. VCF samples are matched to .fam persons by IID,
// or by FID_IID (the names `plink --recode vcf` writes); a .fam person without
// a sample is written untyped, a sample without a .fam person is ignored.
// Every record keeps all its alleles in record order (REF first); the codes
// hapshare sees are chosen later, from the written persons' alleles.
//
// With a --region and an index beside the file (FILE.tbi or FILE.csi for a
// bgzipped VCF, FILE.csi for a BCF), only the region's records are read;
// otherwise the whole file is read and filtered.
#include <string>

#include "prepare/marker_filter.h"
#include "prepare/prepare_options.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

source_data read_vcf(const std::string& vcf_path, const std::string& fam_path, vcf_sample_ids ids,
                     const marker_filter& filter);

}  // namespace hapshare::prepare
