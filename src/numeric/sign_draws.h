#pragma once
// Which side of one half each draw of uniform_random falls on, decided from
// the generator's integer states instead of its floating-point value, a
// table read and two integer additions per draw. The permutation test needs
// nothing else of its draws: a draw below 0.5 keeps a score, any other (0.5
// and above) negates it.
#include <cstdint>

#include "numeric/cpu_features.h"
#include "numeric/index_arrays.h"
#include "numeric/uniform_random.h"
#include "numeric/work_team.h"

namespace hapshare {

// floor(2^64 * seed / modulus), the fixed-point fraction of one part's state
// (0 <= seed < modulus).
std::uint64_t state_fraction(int seed, int modulus);

// Whether uniform_random returns 0.5 or more when its three parts reach the
// states seed1, seed2 and seed3 (each below its modulus): the top bit of the
// three fractions' sum, modulo 2^64. Always the floating-point test's answer
// (the argument is beside the code).
bool draw_at_least_half(int seed1, int seed2, int seed3);

// Runs of consecutive draws read each table without wrapping around the
// cycle when they are at most this long.
inline constexpr int half_draw_run = 4096;

// Each part's states along its cycle from a start state (seeds below their
// moduli, as the generator keeps them), as fractions: entry
// n of part p is state_fraction of the state draw n + 1 leaves in that part,
// for n = 0 .. cycle[p] - 1, followed by the first half_draw_run entries again.
// The three cycles have 30268, 30306 and 30322 states from any nonzero seed.
struct half_draw_tables {
    index_vector<std::uint64_t> part[3];  // [0 .. cycle + half_draw_run - 1]
    int cycle[3] = {1, 1, 1};
    bool wide = false;  // four draws at a time (AVX2), when the processor has it
};

// A team, when given, fills the three tables side by side.
half_draw_tables make_half_draw_tables(const random_state& start, work_team* team = nullptr);

// Where the next draw stands in each part's cycle.
struct half_draw_cursor {
    int at[3] = {0, 0, 0};
};

// The cursor after the start state's first `draws` draws (draws >= 0).
half_draw_cursor half_draw_cursor_after(const half_draw_tables& tables, long long draws);

// Moves the cursor `draws` draws on (draws >= 0).
void advance_half_draw_cursor(const half_draw_tables& tables, half_draw_cursor& cursor, long long draws);

// The sides of the next 2 * pair_count draws, two to a byte: pairs[q] gets
// bit 0 set when draw 2q + 1 (counting from the cursor) is 0.5 or more and
// bit 1 when draw 2q + 2 is. Advances the cursor past them.
void draw_half_pairs(const half_draw_tables& tables, half_draw_cursor& cursor, int pair_count, unsigned char* pairs);

}  // namespace hapshare
