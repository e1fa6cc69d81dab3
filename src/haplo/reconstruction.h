#pragma once
// Haplotype reconstruction: segments of segment_length markers, every
// family's compatible phase groups per segment, an EM over them with pruning,
// the joining of the segments, the haplotype report and the phased haplotypes
// in the family store.
#include <cstdio>
#include <string>
#include <thread>

#include "driver/family_store.h"
#include "driver/run_parameters.h"
#include "io/progress.h"

namespace hapshare {

// The size guards of every segment, before any work: a segment whose phase
// enumeration could not be numbered or held stops the run (status 1) with a
// line naming it. The driver calls this before it opens the run's outputs, so
// that such a run writes nothing.
void check_segment_sizes(const run_parameters& params, const family_store& store);

struct reconstruction_result {
    std::string report;       // the haplotype report, as the output file holds it
    int haplotype_count = 0;  // haplotypes in the report
    // The segments' working lists go back, and the reconstruction's threads
    // end, on a thread of their own, which may still run on return: joined
    // when the result goes, or sooner by a caller that wants that memory
    // back (or the cores free) first.
    std::jthread releasing;
};

// Returns the report; on return every parent holds the two haplotypes of the
// family's heaviest group (father_a/mother_a the ones passed to the first
// child) and every child holds in child_a the haplotype received from the
// father and in child_b the one from the mother. A typing error or a segment
// too large to enumerate stops the run (status 1). The EM's warnings and the
// self-check lines go to `console`; `progress`, when given, shows the segment
// and join in hand on a terminal. The work runs on `thread_count` threads (0:
// every available core); the report, the phases, every line printed and any
// stop are the same for every count.
reconstruction_result reconstruct_haplotypes(const run_parameters& params, family_store& store,
                                             progress_meter* progress = nullptr, std::FILE* console = stdout,
                                             int thread_count = 1);

// The threads worth giving the reconstruction of family_count families under
// `params` when `requested` are available (0: every core): fewer for small
// runs, for which starting threads costs more than they save.
int reconstruction_threads(int requested, const run_parameters& params, int family_count);

}  // namespace hapshare
