#pragma once
// The six pedigree columns that lead every .ped line and make up a .fam
// line: FID, IID, father IID, mother IID, sex, phenotype.
#include <string>
#include <string_view>
#include <vector>

#include "prepare/source_data.h"

namespace hapshare::prepare {

// The person of one line's first six words (the caller checks there are six).
source_person person_from_columns(const std::vector<std::string_view>& words, const source_line& where);

// Reads a .fam file: one person per line, blank lines skipped; genotype rows
// are numbered 0, 1, ... in file order (the order of a .bed file's persons).
std::vector<source_person> read_fam(const std::string& path);

}  // namespace hapshare::prepare
