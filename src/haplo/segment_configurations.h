#pragma once
// The reconstruction's first steps: cutting the map into segments, putting
// every genotype in order, and listing, for every family and marker of a
// segment, the parental genotype configurations that fit the parents' typed
// alleles and every child.
#include <cstddef>
#include <string>
#include <vector>

#include "driver/family_store.h"
#include "haplo/segment_view.h"
#include "numeric/memory_budget.h"
#include "numeric/work_team.h"

namespace hapshare {

// Segments of segment_length consecutive markers; the last one holds the
// remainder when marker_count is not a multiple of segment_length.
std::vector<segment_span> cut_segments(int marker_count, int segment_length);

// Every genotype of the store, smaller allele first (an untyped -1 first).
void order_genotypes(family_store& store, int marker_count, work_team* team = nullptr);

// Stops the run (status 1) when a segment's haplotypes cannot be numbered in
// 32 bits (product of its allele counts) or a marker has so many alleles that
// its parental genotype pairs (config_limit) pass 2^31 - 1.
void check_segment_size(const segment_view& segment);

// Stops the run (status 1): what family m's enumeration in this segment
// would hold (`what`, about `bytes`) does not fit in the memory the run has
// left.
[[noreturn]] void enumeration_too_large(const segment_view& segment, int m, const std::string& what,
                                        std::size_t bytes);

// A pair of unordered parental genotypes at one marker.
struct configuration {
    int father_low = 0, father_high = 0;
    int mother_low = 0, mother_high = 0;
};

// One family's configurations over a segment. Those of marker j (1..Ls) are
// list[first[j-1] .. first[j]-1], in the order they were found.
struct family_configurations {
    std::vector<int> first;  // [0..Ls]
    std::vector<configuration> list;
    int combination_count = 0;  // product of the per-marker counts

    int count(int j) const { return first[static_cast<std::size_t>(j)] - first[static_cast<std::size_t>(j) - 1]; }
    // Configuration x (0-based) of marker j.
    const configuration& at(int j, int x) const {
        return list[static_cast<std::size_t>(first[static_cast<std::size_t>(j) - 1] + x)];
    }
};

// Configurations of every family ([1..F]; [0] unused), families in order and
// markers in order within a family. A marker without any configuration stops
// the run with the typing-error message (status 1); so does a family whose
// combinations would pass 2^31 - 1, and one whose configurations could take
// more memory than the run has left (checked before they are listed). The
// lists' memory is claimed in `working` when given (else while they are
// made). With a team the families are shared out among its threads when all
// their configurations' bounds fit in the memory left at once; a stop is then
// the one the families in order meet first, as without.
std::vector<family_configurations> enumerate_configurations(const segment_view& segment,
                                                            memory_claim* working = nullptr,
                                                            work_team* team = nullptr);

}  // namespace hapshare
