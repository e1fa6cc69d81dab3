#pragma once
// A segment's compatible groups: for every family, the phase hypotheses of
// its parents (four haplotypes, each parent's first being the one passed to
// the first child) that its configurations and first child allow, thinned by
// the later children with a tolerance that rises until some group survives.
#include <cstdio>
#include <vector>

#include "haplo/compatible_group.h"
#include "haplo/segment_configurations.h"
#include "haplo/segment_view.h"

namespace hapshare {

// The groups of every family ([1..F]; [0] unused), members as haplotype codes
// over the segment (radices: the segment's allele counts), in the order
// combination, then first-child option (marker 1 varying fastest in both),
// then orientation of the ambiguous markers. Stops the run (status 1) on a
// first child without any genotype option at a marker, on a family without
// groups, and when a family's candidate groups would pass 2^31 - 1 or the
// segment's groups would take more memory than the run has left (both
// counted before any group is made). Prints on `console` the self-check
// lines of groups that disagree with a parent and goes on. The groups'
// working memory, through the segment's EM, is claimed in `working` when
// given (else only while they are made). With a team the families' work is
// shared out among its threads; the lines come out in the same order and a
// stop is the one the families in order meet first.
family_group_lists make_compatible_groups(const segment_view& segment,
                                          const std::vector<family_configurations>& configurations,
                                          std::FILE* console = stdout, memory_claim* working = nullptr,
                                          work_team* team = nullptr);

// The groups family m's options make before the later children thin them:
// the sum over its combinations and their first-child options of 2^A (A the
// option's ambiguous markers), counted without listing them; at most 2^31
// (any more stand for "too many").
long long family_group_capacity(const segment_view& segment, const family_configurations& configs, int m);

}  // namespace hapshare
