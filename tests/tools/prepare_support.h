#pragma once
// Running hapshare-prepare in a temporary directory on the fixture files.
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace hapshare::prepare::testing {

struct prepare_result {
    std::string out, err;
    int status = -1;
};

// Runs the program's entry (argument parsing included) with `args` in `dir`.
prepare_result run_prepare_in(const std::filesystem::path& dir, const std::vector<std::string>& args);

// Copies tests/tools/fixtures/<name> into `dir`.
void copy_fixture(const hapshare::testing::temp_dir& dir, const std::string& name);

// The contents of every file a run writes, for comparing two runs.
std::string run_files(const std::filesystem::path& run_dir, const std::string& pedigree_name = "pedigree.txt");

// The report without its first line (the one naming the input files).
std::string without_first_line(const std::string& report);

// Rewrites a VCF through htslib in another format ("wb" BCF, "wz" bgzipped
// VCF); true when it worked.
bool rewrite_vcf(const std::filesystem::path& from, const std::filesystem::path& to, const char* mode);

}  // namespace hapshare::prepare::testing
