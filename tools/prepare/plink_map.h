#pragma once
// The marker files of a PLINK fileset: .map (chromosome, id, optional
// centimorgans, base-pair position) and .bim (the same four columns, then the
// two allele letters).
#include <string>
#include <vector>

#include "prepare/source_data.h"

namespace hapshare::prepare {

// Every marker line of the file in order, blank lines skipped. A .bim
// marker's alleles are its two letters as written (A1, A2), PLINK's missing
// letter "0" included; a .map marker has none.
std::vector<source_marker> read_map(const std::string& path);
std::vector<source_marker> read_bim(const std::string& path);

// The id a marker is known by: its own, or chromosome:position when the file
// gives "." (the VCF way of saying "no id").
std::string marker_name(const std::string& id, const std::string& chromosome, long long position);

}  // namespace hapshare::prepare
