#pragma once
// One window's replicate extremes on disk, beside the window's outputs, so
// that a resumed or distributed scan can gather them. The file is a short
// text header followed by the values in binary:
//
//   hapshare replicate extremes 1
//   window <the caller's name for the window: any text without a line break>
//   replicates <R>
//   observed <observed maximum> <observed minimum>
//   crc32 <8 lowercase hex digits>
//   <R maxima, then R minima: IEEE-754 binary64, least significant byte first>
//
// Lines end with '\n'; the observed values are printed "%.17g", which reads
// back as the same double, and the replicate values are their bits, so every
// value comes back exactly, on any machine. 16 bytes per replicate: 160 kB
// for 10,000 replicates. The largest absolute values are not stored: they are
// max(maximum, -minimum) of each replicate, exactly (largest_absolute).
// The crc32 (crc32.h) covers every byte of the file but its own line. A file
// cut short, with bytes past its end, from another program or another
// version, damaged, or holding a value that is not finite is refused with one
// line naming it.
#include <string>

#include "scan/scan_pvalues.h"

namespace hapshare::scan {

struct stored_extremes {
    std::string window;  // the name the writer gave
    window_extremes extremes;
};

inline constexpr const char* replicate_extremes_magic = "hapshare replicate extremes 1";

// The file's bytes. Ends the run (status 1) when `window` holds a line break,
// there are no replicates, minima and maxima differ in number, or a value is
// not finite.
std::string replicate_extremes_bytes(const std::string& window, const window_extremes& extremes);

// Writes the file through a temporary file (output_file), so that it appears
// whole or not at all; `durable` as there.
void write_replicate_extremes(const std::string& path, const std::string& window, const window_extremes& extremes,
                              bool durable = true);

// Parses `bytes` as the contents of `path` (named in messages).
stored_extremes parse_replicate_extremes(const std::string& path, const std::string& bytes);

// Reads and parses the file; one that cannot be read ends the run.
stored_extremes read_replicate_extremes(const std::string& path);

}  // namespace hapshare::scan
