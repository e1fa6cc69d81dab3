#pragma once
// The command line of hapshare-scan (parsed with CLI11, with --help and
// --version) and the whole program.
#include <ostream>

#include "scan_driver/scan_options.h"

namespace hapshare::scan {

// Fills `options` from the arguments. Returns -1 when the run should go on,
// otherwise the exit status: 0 after --help or --version (printed on `out`),
// 2 after a usage error (explained on `err`), 1 after a window below 1
// marker (explained on `out`, like every value a scan cannot run with). `threads_variable` names the
// environment variable that gives the thread count when --threads does not.
int parse_scan_command_line(int argc, const char* const* argv, scan_options& options, std::ostream& out,
                            std::ostream& err, const char* threads_variable = "HAPSHARE_THREADS");

// Rejects values a scan cannot run with (status 1, one line): a step below 1
// or longer than the window, a step with --window all, and the analysis
// values hapshare-prepare rejects.
void check_scan_options(const scan_options& options);

// The whole program: parse, run, print the report on `out`; a fault prints
// its one line on `out` (an allocation failure on `err`) and returns its
// status.
int scan_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace hapshare::scan
