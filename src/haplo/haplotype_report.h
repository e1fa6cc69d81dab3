#pragma once
// The haplotype report: every final haplotype with its frequency, then every
// family's groups, in the table layout that the merging reads back.
#include <cstdio>

#include "haplo/ligation.h"

namespace hapshare {

// A team, when given, forms the lines side by side; the text is the same.
void write_haplotype_report(std::FILE* out, const final_haplotypes& haplotypes, int marker_count,
                            work_team* team = nullptr);

}  // namespace hapshare
