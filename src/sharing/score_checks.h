#pragma once
// What the family scores allow before the permutation test uses them. Sums
// of scores that overflow give NaN or zero statistics that would print as
// the most or the least significant p-values without a word; and the floor
// of 1e-10 on the sum of squares, which is absolute, turns every statistic
// to 0 when positions or traits are written in very small units.
#include "driver/family_store.h"
#include "numeric/work_team.h"
#include "sharing/sharing_lengths.h"

namespace hapshare {

struct score_notes {
    // The sum of squares lies below the floor at every marker although some
    // score is not 0: every statistic is 0 and every p-value 0.5.
    bool floored_everywhere = false;
};

// Stops the run (status 1) when a family's score is not a finite number, or
// when at some marker the sum of the squared scores of the observed data or
// of any replicate (at most the sum of (|paternal| + |maternal|)^2) would
// pass the largest double. `marker_count` markers, the families of `store`.
// A team, when given, checks the markers side by side; the outcome is the same.
score_notes check_family_scores(const family_scores& scores, const family_store& store, int marker_count,
                                work_team* team = nullptr);

// The warning for floored_everywhere, one line.
extern const char* const floored_statistic_warning;

}  // namespace hapshare
