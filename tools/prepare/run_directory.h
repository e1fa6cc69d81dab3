#pragma once
// The run directory on disk: which of its files hapshare-prepare wrote,
// prepare.log, and writing the files.
//
// prepare.log records the program's version, the command line, the working
// directory, the whole report, and last a line "files: NAME ..." with every
// file hapshare-prepare wrote into the directory (this run's and those of
// earlier runs still there). A directory whose every entry is listed there
// can be written again; any other entry (hapshare's results, the user's own
// files) makes hapshare-prepare refuse the directory unless --force is given,
// so that new inputs never land beside results or files of something else.
#include <string>
#include <vector>

#include "prepare/writers.h"

namespace hapshare::prepare {

inline const char* const log_file_name = "prepare.log";

// The files an earlier run wrote into `dir` (by its prepare.log) that are
// still there; empty when there is none.
std::vector<std::string> files_prepare_wrote(const std::string& dir);

// The entries of `dir` that hapshare-prepare did not write, sorted (none
// when `dir` does not exist). `names` are the files this run will write; a
// temporary file of one of them or of a listed file (left by a run that was
// stopped) counts as its own.
std::vector<std::string> foreign_entries(const std::string& dir, const std::vector<std::string>& names);

std::string log_text(const std::string& command_line, const std::vector<std::string>& report,
                     const std::vector<std::string>& files);

// Creates `dir` when missing and writes the files: each is written whole to
// a temporary file, and only when all are complete do they replace the old
// ones, so a run that fails leaves the directory as it was. `durable`: see
// output_file.
void write_run_files(const std::string& dir, const std::vector<run_file>& files, bool durable = true);

// The words of a command line, quoted for a POSIX shell where they need it.
std::string command_line_text(int argc, const char* const* argv);

}  // namespace hapshare::prepare
