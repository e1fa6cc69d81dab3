#pragma once
// The position of a VCF text record as written. htslib reads the longest
// number that starts the POS column, so "abc" and "-7" become 0 and "12abc"
// 12: a marker silently moved. The text is checked here, on the record's
// line as htslib last read it.
#include <htslib/hts.h>

#include <string>

namespace hapshare::prepare {

// Stops the run (status 1), naming the record by its number among the data
// lines (when `record` is not 0), its chromosome and its ID, unless the POS
// column of `line`, the text record of `file` just parsed, is a whole number
// of base pairs (decimal digits only). A BCF file holds its positions as
// numbers and is not checked.
void check_vcf_position(const htsFile* file, const kstring_t& line, const std::string& vcf_path, long long record);

}  // namespace hapshare::prepare
