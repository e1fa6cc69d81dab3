/*
 * Screens the family scores marker by marker before any statistic is built on them. For each
 * marker, check_family_scores walks the families, ends the run through stop_run on a score or a
 * bound that is not finite, and otherwise leaves two flags. A serial pass then folds the flags of
 * all markers into the returned note. The small functions at the top only word the error messages.
 */
#include "sharing/score_checks.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "numeric/run_stop.h"

namespace hapshare {

namespace {

const char* const rescale = "; the traits are too large for the test's sums: rescale them (to standard units, say)\n";

std::string family_name(const family_store& store, int f) {
    std::string text = "family " + std::to_string(f);
    // A family past the end of first_line is named by its number alone, which also keeps the index
    // in range.
    if (f <= store.first_line.hi()) text += " (pedigree line " + std::to_string(store.first_line[f]) + ")";
    return text;
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

const char* const floored_statistic_warning =
    "hapshare: warning: the statistic is 0 at every marker: at each one the family scores' sum of squares lies "
    "below the floor of 1e-10, so every p-value is 0.5 (are the positions in Mb, or the traits in very small "
    "units? write positions in base pairs and traits in units near 1)\n";

score_notes check_family_scores(const family_scores& scores, const family_store& store, int marker_count,
                                work_team* team) {
    // The markers side by side: a failure is the lowest marker's, the one a
    // pass in order meets first.
    std::vector<unsigned char> floored(static_cast<std::size_t>(marker_count) + 1),
        scored(static_cast<std::size_t>(marker_count) + 1);
    // The product is formed in double because families times markers can exceed an int.
    work_team* shared = team_for(team, static_cast<double>(store.family_count) * marker_count, 4e4);
    for_each_item(shared, 1, marker_count, 1, [&](int i, int) {
        double square_sum = 0, bound = 0;
        bool some_score = false;
        for (int f = 1; f <= store.family_count; ++f) {
            const double p = scores.paternal[i][f], m = scores.maternal[i][f];
            for (const double score : {p, m})
                if (!std::isfinite(score))
                    stop_run("the association test stops: the score of " + family_name(store, f) + " at marker " +
                                 std::to_string(i) + " is not a finite number (" + number_text(score) + ")" + rescale,
                             1);
            // Whatever signs a replicate draws, |±p ± m| is at most |p| + |m|, so bound covers
            // every replicate as well as the data. With p = 3 and m = -2, t squared is 1 here, but
            // negating the mother gives 25, which is what bound adds.
            const double t = p + m, widest = std::fabs(p) + std::fabs(m);
            square_sum += t * t;
            bound += widest * widest;
            some_score = some_score || p != 0 || m != 0;
        }
        if (!std::isfinite(bound))
            stop_run("the association test stops: at marker " + std::to_string(i) +
                         " the sum of the squared family scores passes the largest double (about 1.8e308)" + rescale,
                     1);
        // Each marker has its own byte, so threads on different markers never write the same
        // object; a vector<bool> would pack neighbours into shared words. A finite bound implies a
        // finite square_sum, so the comparison is meaningful.
        floored[static_cast<std::size_t>(i)] = square_sum < 1e-10;
        scored[static_cast<std::size_t>(i)] = some_score;
    });
    bool floored_everywhere = true, some_score = false;
    for (int i = 1; i <= marker_count; ++i) {
        floored_everywhere = floored_everywhere && floored[static_cast<std::size_t>(i)];
        some_score = some_score || scored[static_cast<std::size_t>(i)];
    }
    // Scores that are all 0, or no markers at all, also leave floored_everywhere true; some_score
    // keeps those cases from raising the note.
    return {floored_everywhere && some_score};
}

}  // namespace hapshare
