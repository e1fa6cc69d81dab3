#pragma once
// The haplotype report: every final haplotype with its frequency, then every
// family's groups. The merging reads it back, so its layout is fixed.
#include <cstdio>

#include "haplo/ligation.h"

namespace hapshare {

void write_haplotype_report(std::FILE* out, const final_haplotypes& haplotypes, int marker_count);

}  // namespace hapshare
