// The checks of the family scores before the replicates, with and without a
// team checking the markers side by side: the same stop (the lowest marker's
// failure, and within it the lowest family's) and the same note.
#include "sharing/score_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "numeric/work_team.h"

namespace hapshare {
namespace {

// Enough families and markers that a team takes the work.
constexpr int families = 2000, markers = 30;

struct outcome {
    std::optional<std::string> stop;
    bool floored = false;
};

// With one thread no team is passed, so the run without a team is compared with the runs that have
// one. A stop is turned into its text; floored is then false, since no note was returned.
outcome check_on(const family_scores& scores, const family_store& store, int threads) {
    work_team team(threads);
    try {
        return {std::nullopt, check_family_scores(scores, store, markers, threads > 1 ? &team : nullptr).floored_everywhere};
    } catch (const run_stop& stop) {
        return {stop.text, false};
    }
}

TEST(ScoreChecks, TheSameStopAndNoteOnEveryNumberOfThreads) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct row {
        const char* name;
        double scale;  // of the random scores
        std::function<void(family_scores&)> spoil;
        std::optional<std::string> stop;
        bool floored;
    };
    const std::string rescale = "; the traits are too large for the test's sums: rescale them (to standard units, say)\n";
    const std::vector<row> rows = {
        {"ordinary scores", 1, [](family_scores&) {}, std::nullopt, false},
        {"tiny scores everywhere", 1e-9, [](family_scores&) {}, std::nullopt, true},
        {"a NaN and a later infinity", 1,
         [&](family_scores& s) {
             // Marker 7 comes before marker 27, so the infinity there must not win even if another
             // thread meets it first. Within marker 7, family 900 comes before family 1500, though
             // its bad score is the maternal one and the other is paternal.
             s.maternal[27][3] = inf;
             s.paternal[7][1500] = nan;
             s.maternal[7][900] = -inf;
         },
         "the association test stops: the score of family 900 at marker 7 is not a finite number (-inf)" + rescale,
         false},
        {"an overflowing sum before a NaN", 1,
         [&](family_scores& s) {
             // Every score here is finite, but each square is about 1e308, so two families already
             // bring the sum to 2e308, past the largest double. Marker 12 must be reported ahead
             // of the NaN at marker 13.
             for (int j = 1; j <= families; ++j) s.paternal[12][j] = 1e154;
             s.paternal[13][1] = nan;
         },
         "the association test stops: at marker 12 the sum of the squared family scores passes the largest double "
         "(about 1.8e308)" + rescale,
         false},
    };
    family_store store;
    store.family_count = families;
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0, 1);
    for (const row& r : rows) {
        // Fresh arrays for each row keep the spoiled entries of one row out of the next. The
        // generator runs on, so the rows draw different numbers.
        family_scores scores = make_family_scores(markers, families);
        for (int i = 1; i <= markers; ++i)
            for (int j = 1; j <= families; ++j) {
                scores.paternal[i][j] = r.scale * normal(gen);
                scores.maternal[i][j] = r.scale * normal(gen);
            }
        // Spoiling has to follow the filling, which would overwrite it. All thread counts then
        // check the same scores.
        r.spoil(scores);
        for (const int threads : {1, 3, 15}) {
            const outcome got = check_on(scores, store, threads);
            EXPECT_EQ(got.stop, r.stop) << r.name << " on " << threads << " threads";
            EXPECT_EQ(got.floored, r.floored) << r.name << " on " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace hapshare
