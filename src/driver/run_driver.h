#pragma once
// The whole run: input, reconstruction, optional merging, optional test, the
// p-value report and the closing prompt. Returns the exit status.
#include "numeric/index_arrays.h"
#include "sharing/sharing_method.h"

namespace hapshare {

// `method` picks the sharing stage's implementation; both give the same
// results (hapshare-reference runs the straightforward one).
int run_hapshare(sharing_method method = sharing_method::fast);

// Positions count from marker 1: the sharing lengths of the test are
// distances from the first marker's position.
void make_positions_relative(dvector& position, int marker_count);

}  // namespace hapshare
