#pragma once
// Reading a run's input: `parameters` in the current directory, then the
// pedigree file it names. Every fault ends the run with one line naming the
// file and line; nothing is written.
#include <string>
#include <string_view>

#include "driver/family_store.h"
#include "driver/run_parameters.h"

namespace hapshare {

// Reads `parameters` and the pedigree file and checks that the outputs the
// run will write cannot overwrite either of them.
void read_input(run_parameters& params, family_store& store);

// The two halves, for tests and tools; `parameters_path` is what messages name.
void read_parameters(const std::string& parameters_path, run_parameters& params);
void read_pedigree(const run_parameters& params, family_store& store);
// The same on text already in memory; `parameters_path` and params.data_file
// only name the file in messages.
void parse_parameters(const std::string& parameters_path, std::string_view contents, run_parameters& params);
void parse_pedigree(const run_parameters& params, std::string_view contents, family_store& store);
// Rejects an output_file (or, with merging, mergerare.txt) that is one of the
// input files, compared as files and not only as spellings.
void check_outputs_spare_inputs(const run_parameters& params, const std::string& parameters_path);

// Subtracts the children's grand mean from every child's trait.
void centre_traits(family_store& store);

}  // namespace hapshare
