#pragma once
// Running hapshare-scan and the programs it is compared with on simulated
// PLINK filesets in a temporary directory.
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace hapshare::scan::testing {

using hapshare::testing::run_result;
using hapshare::testing::temp_dir;

// Runs the real hapshare-scan (HAPSHARE_SCAN_BINARY) with `args` in `dir`.
run_result run_scan(const std::filesystem::path& dir, const std::vector<std::string>& args);

// dir/PREFIX.ped and PREFIX.map: `families` families simulated by
// hapshare-simulate over `markers` consecutive SNPs of the bundled 120 kb
// panel from SNP `start` on, chromosome 20, with an effect at marker `effect`
// (0: none).
void simulate_fileset(const temp_dir& dir, const std::string& prefix, int families, int markers, unsigned seed,
                      int start = 20, int effect = 0);

// A PLINK text fileset as words: a .ped line's columns, a .map line's.
struct text_fileset {
    std::vector<std::vector<std::string>> ped, map;
};
text_fileset read_text_fileset(const std::filesystem::path& prefix);
void write_text_fileset(const std::filesystem::path& prefix, const text_fileset& fileset);

// A scan's final files (the tables and the plots), which must not depend on
// how the scan was run, as one text.
std::string final_files(const std::filesystem::path& scan);


// The rows of a tab-separated table, header included, split into fields.
std::vector<std::vector<std::string>> table_rows(const std::string& text);

}  // namespace hapshare::scan::testing
