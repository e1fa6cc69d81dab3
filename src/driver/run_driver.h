#pragma once
// The hapshare program around one analysis: its command line, the analysis
// of the run in the current directory, and the closing prompt.
#include "numeric/index_arrays.h"
#include "sharing/sharing_method.h"

namespace hapshare {

// Runs the program as `name` with its arguments; returns the exit status.
// `method` picks the sharing stage's implementation; both give the same
// results (hapshare-reference runs the straightforward one).
int hapshare_main(int argc, char** argv, const char* name, sharing_method method = sharing_method::fast);

// Positions count from marker 1: the sharing lengths of the test are
// distances from the first marker's position.
void make_positions_relative(dvector& position, int marker_count);

}  // namespace hapshare
