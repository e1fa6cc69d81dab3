#pragma once
// The command line of hapshare-prepare (parsed with CLI11, with --help).
#include <ostream>

#include "prepare/prepare_options.h"

namespace hapshare::prepare {

// Fills `options` from the arguments. Returns -1 when the run should go on,
// otherwise the exit status: 0 after --help (printed on `out`), 2 after a
// usage error (explained on `err`).
int parse_command_line(int argc, const char* const* argv, prepare_options& options, std::ostream& out,
                       std::ostream& err);

// The whole program: parse, run, print the report on `out`. A run that meets
// a fatal condition prints its one-line message on `out`, like hapshare, and
// returns its status.
int prepare_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace hapshare::prepare
