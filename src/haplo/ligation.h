#pragma once
// Joining the segments left to right into haplotypes over all markers. At
// each join every family's candidates pair each of its running groups with
// each of its kept groups of the next segment, member by member; an EM over
// the joined haplotypes and the keep rule prune them, and the joined
// haplotypes still in use become the running ones.
#include <cstdio>
#include <functional>
#include <vector>

#include "io/progress.h"
#include "haplo/compatible_group.h"
#include "haplo/group_em.h"
#include "haplo/segment_view.h"
#include "numeric/index_arrays.h"

namespace hapshare {

struct final_haplotypes {
    int_matrix rows;     // [1..R][1..M] allele codes
    dvector frequency;   // [1..R], summing to 1
    family_group_lists groups;  // [1..F]; members 1..R
};

// `results` and `spans` are [1..S] ([0] unused); `allele_count` is [1..M].
// A team, when given, shares out every join's per-family work and EM; the
// result is the same. `await_segment`, when given, is called with s before
// segment s's result is first read, so that the joins can follow segments
// still being reconstructed; it returns the team the joins may use from then
// on (in place of `team`), or throws to end the joins.
final_haplotypes ligate_segments(const std::vector<segment_result>& results, const std::vector<segment_span>& spans,
                                 ranged_view<const int> allele_count, int marker_count,
                                 progress_meter* progress = nullptr, std::FILE* console = stdout,
                                 work_team* team = nullptr,
                                 const std::function<work_team*(int)>* await_segment = nullptr);

}  // namespace hapshare
