#pragma once
// Reading a run's input: `parameters`, then the pedigree file it names. Every
// fault ends the run with one line naming the file and line; nothing is
// written.
#include <string>
#include <string_view>

#include "driver/family_store.h"
#include "driver/run_parameters.h"
#include "io/file_checks.h"

namespace hapshare {

// Where a run's files are, as the program opens them. Messages name the
// files as `parameters` names them (params.data_file, params.output_file),
// whatever directory the run was given.
struct run_paths {
    std::string parameters = "parameters";        // as opened
    std::string parameters_shown = "parameters";  // as messages name it
    std::string data;    // the pedigree file
    std::string output;  // the output file
    std::string table;   // the results table beside it
    std::string merged;  // mergerare.txt
};

// A name from `parameters` as opened from a run in `directory`: itself when
// absolute or when the run is in the current directory ("." or empty),
// otherwise directory/name.
std::string path_in_run(const std::string& directory, const std::string& name);

// The output paths of a run in `directory` whose parameters are read; the
// data file is params.data_file there unless `data` is given.
void resolve_run_paths(const run_parameters& params, const std::string& directory, run_paths& paths,
                       const std::string& data = {});

// Reads `parameters` and the pedigree file in the current directory and
// checks that the outputs the run will write cannot overwrite either of them.
void read_input(run_parameters& params, family_store& store, int thread_count = 1);

// The two halves, for tests and tools; `parameters_path` is what messages name.
void read_parameters(const std::string& parameters_path, run_parameters& params);
void read_pedigree(const run_parameters& params, family_store& store);
// The pedigree file opened at `path`; messages name params.data_file. Its
// lines are read on up to `thread_count` threads (0: every core), through
// pieces of `piece_bytes` (a test's choice; a line longer than a piece is
// still read whole); the store, and the fault a bad file stops at, are the
// same for every count and every size.
void read_pedigree_at(const std::string& path, const run_parameters& params, family_store& store,
                      int thread_count = 1, std::size_t piece_bytes = 64 * 1024);
// The same on text already in memory; `parameters_path` and params.data_file
// only name the file in messages.
void parse_parameters(const std::string& parameters_path, std::string_view contents, run_parameters& params);
void parse_pedigree(const run_parameters& params, std::string_view contents, family_store& store,
                    int thread_count = 1);
// The straightforward reading of the same text, one line after the other,
// checking each in turn, against which parse_pedigree (which reads a file
// without faults side by side) is tested: the same store, or the same stop.
void parse_pedigree_in_turn(const run_parameters& params, std::string_view contents, family_store& store);
// Rejects an output_file (or, with merging, mergerare.txt) that is one of the
// input files, compared as files and not only as spellings.
void check_outputs_spare_inputs(const run_parameters& params, const run_paths& paths);

// Subtracts the children's grand mean from every child's trait.
void centre_traits(family_store& store);

}  // namespace hapshare
