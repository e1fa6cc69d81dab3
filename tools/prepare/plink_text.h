#pragma once
// A PLINK text fileset: PREFIX.map (one marker per line) and PREFIX.ped (one
// person per line: the six pedigree columns, then two allele letters per
// marker of the map; "0" is an untyped allele).
#include <string>
#include <string_view>
#include <vector>

#include "prepare/marker_filter.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

source_data read_plink_text(const std::string& prefix, const marker_filter& filter);

// The index of `letter` in `alleles`, appended when new; -1 for "0".
int letter_index(std::vector<std::string>& alleles, std::string_view letter);

}  // namespace hapshare::prepare
