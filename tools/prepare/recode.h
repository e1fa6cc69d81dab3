#pragma once
// Allele codes 0..k-1 for the written markers, and their order.
#include <string>
#include <vector>

#include "prepare/source_data.h"

namespace hapshare::prepare {

struct recoded_marker {
    int source = 0;                    // index into the genotype table's markers
    std::vector<int> code_of;          // the marker's allele index -> code (-1: not kept)
    std::vector<std::string> letters;  // code -> the original allele letters
};

struct marker_plan {
    std::vector<recoded_marker> markers;  // in written order: by position, ties in input order
    int untyped = 0;  // markers dropped because no written person is typed at them
    std::vector<std::string> notes;
};

// Codes every marker over the persons who are written (`written_rows`, their
// genotype rows). A VCF marker keeps every allele of its record, in record
// order; a PLINK marker keeps the letters the written persons carry, in byte
// order of the letters. A marker that no written person is typed at is
// dropped: it would tell hapshare nothing.
marker_plan recode_markers(const genotype_table& genotypes, const std::vector<int>& written_rows);

}  // namespace hapshare::prepare
