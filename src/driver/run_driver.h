#pragma once
// The whole run: input, reconstruction, optional merging, optional test, the
// p-value report and the closing prompt. Returns the exit status.
#include "numeric/index_arrays.h"

namespace hapshare {

int run_hapshare();

// Positions count from marker 1: the sharing lengths of the test are
// distances from the first marker's position.
void make_positions_relative(dvector& position, int marker_count);

}  // namespace hapshare
