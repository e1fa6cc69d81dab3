#pragma once
// A PLINK binary fileset: PREFIX.bim (markers with their two allele
// letters), PREFIX.fam (persons) and PREFIX.bed (genotypes).
//
// The .bed file starts with the bytes 0x6c 0x1b and the mode byte 0x01
// (SNP-major: one block per marker). Each block holds ceil(N / 4) bytes, one
// 2-bit code per person of the .fam, the first person in the lowest bits:
// 00 both alleles A1, 01 untyped, 10 one A1 and one A2, 11 both A2.
#include <string>

#include "prepare/marker_filter.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

source_data read_plink_binary(const std::string& prefix, const marker_filter& filter);

}  // namespace hapshare::prepare
