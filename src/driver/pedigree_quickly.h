#pragma once
// The quick reading of a pedigree file without faults (nearly every one):
// the families laid out from the lines' first words, then every line read
// straight into its place in the store, side by side. It makes the checks
// of the careful reading in read_pedigree.cpp but names no fault: false
// means that one would fail, and the careful reading is to find and name it.
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include "driver/family_store.h"
#include "driver/run_parameters.h"

namespace hapshare {

// The largest trait whose square is a finite double.
inline const double largest_trait = std::sqrt(std::numeric_limits<double>::max());

// The text in memory, on up to `thread_count` threads; when true the store
// holds what the careful reading makes of it.
bool parse_pedigree_quickly(const run_parameters& p, std::string_view contents, family_store& s, int thread_count);

// The same for the open file of `size` bytes, read in pieces of
// `piece_bytes` and then a block of families at a time, never whole.
bool read_pedigree_quickly(const run_parameters& p, int descriptor, std::size_t size, std::size_t piece_bytes,
                           family_store& s, int thread_count);

}  // namespace hapshare
