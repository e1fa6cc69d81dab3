#pragma once
// The files a scan reads, each with its size and MD5 checksum (the digest
// md5sum prints), so that scan.log records exactly what was scanned and a
// resumed scan can tell whether its input changed.
#include <string>
#include <vector>

#include "prepare/prepare_options.h"

namespace hapshare::scan {

struct input_file {
    std::string path;  // as the scan names it (absolute)
    long long size = 0;
    std::string md5;   // 32 lowercase hex digits
    bool operator==(const input_file&) const = default;
};

// The files `options` names, in a fixed order: the fileset's (.ped and .map;
// .bed, .bim and .fam; or the VCF and its .fam), then the phenotype file and
// the marker list when given.
std::vector<std::string> input_paths(const prepare::prepare_options& options);

// Size and checksum of each file; one that cannot be read ends the run
// (status 1) naming it.
std::vector<input_file> fingerprint_inputs(const std::vector<std::string>& paths);

// The MD5 digest of `bytes`, as hex; for tests of the checksum.
std::string md5_hex(const std::string& bytes);

}  // namespace hapshare::scan
