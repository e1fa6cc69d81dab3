#pragma once
// The quantitative trait of every person: the sixth pedigree column, or a
// named column of a separate phenotype file. -9 and NA (also nan, in any
// case) mark a missing value; anything else must be a finite number.
#include <string>
#include <vector>

#include "prepare/source_data.h"

namespace hapshare::prepare {

struct trait_value {
    bool present = false;
    // The shortest text that reads back as the same double: 1.925900 and
    // 1.9259 are one number and one text, and hapshare reads the very same
    // number as the input gave.
    std::string text;
};

// From the sixth column of the persons' own lines.
std::vector<trait_value> traits_from_pedigree(const std::vector<source_person>& persons);

// From `path`: whitespace-separated columns FID, IID, then phenotypes, with an
// optional header line starting with FID (or #FID) that names the columns.
// `column_name` picks a column by its header name; empty picks the third
// column. A person without a line in the file has a missing trait. Adds
// report lines about unmatched lines and persons to `notes`.
std::vector<trait_value> traits_from_file(const std::vector<source_person>& persons, const std::string& path,
                                          const std::string& column_name, std::vector<std::string>& notes);

}  // namespace hapshare::prepare
