// Scan-wide p-values from the windows' replicate extremes: hand-worked cases
// with ties, failed windows left out, agreement with the run's own overall
// p-value for a scan of one window, and the faults of mismatched windows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "scan/scan_pvalues.h"
#include "sharing/permutation_test.h"

namespace hapshare::scan {
namespace {

// Two windows of four replicates, worked by hand:
//   window 1: observed maximum 0.5, minimum -0.2 (largest absolute 0.5)
//   window 2: observed maximum 0.3, minimum -0.6 (largest absolute 0.6)
//   replicate maxima  1: 0.1 0.5 0.7 0.2   2: 0.4 0.3 0.2 0.5  -> M(r) 0.4 0.5 0.7 0.5
//   replicate minima  1: -0.3 -0.1 -0.2 -0.8   2: -0.1 -0.6 -0.9 -0.2
//   largest absolute  1: 0.3 0.5 0.7 0.8   2: 0.4 0.6 0.9 0.5      -> B(r) 0.4 0.6 0.9 0.8
// window 1 upper: M above 0.5 once (0.7), equal twice: (1 + 1 + 1) / 5 = 0.6
// window 2 upper: M above 0.3 four times:            (1 + 4) / 5     = 1
// window 1 two-sided: B above 0.5 three times:       (1 + 3) / 5     = 0.8
// window 2 two-sided: B above 0.6 twice, equal once: (1 + 2 + 0.5) / 5 = 0.7
const window_extremes first_window{0.5, -0.2, {0.1, 0.5, 0.7, 0.2}, {-0.3, -0.1, -0.2, -0.8}};
const window_extremes second_window{0.3, -0.6, {0.4, 0.3, 0.2, 0.5}, {-0.1, -0.6, -0.9, -0.2}};

TEST(ScanPvalues, HandWorkedWindowsWithTies) {
    const auto p = scan_wide_pvalues({&first_window, &second_window});
    ASSERT_EQ(p.size(), 2u);
    ASSERT_TRUE(p[0] && p[1]);
    EXPECT_DOUBLE_EQ(p[0]->upper, 0.6);
    EXPECT_DOUBLE_EQ(p[1]->upper, 1.0);
    EXPECT_DOUBLE_EQ(p[0]->two_sided, 0.8);
    EXPECT_DOUBLE_EQ(p[1]->two_sided, 0.7);
    EXPECT_EQ(largest_absolute(0.3, -0.6), 0.6);
    EXPECT_EQ(largest_absolute(0.7, -0.2), 0.7);

    // Alone, a window's maxima are the scan's: window 1 upper (1 + 1 + 0.5) / 5.
    const auto alone = scan_wide_pvalues({&first_window});
    EXPECT_DOUBLE_EQ(alone[0]->upper, 0.5);
    EXPECT_DOUBLE_EQ(alone[0]->two_sided, (1 + 2 + 0.5) / 5);
}

// A failed window has no value and leaves the others as if it were not
// there, however large its replicates would have been.
TEST(ScanPvalues, FailedWindowsAreLeftOut) {
    const window_extremes huge{0.1, -0.1, {0.9, 0.9, 0.9, 0.9}, {-0.9, -0.9, -0.9, -0.9}};
    const auto without = scan_wide_pvalues({&first_window, &second_window});
    const auto failed = scan_wide_pvalues({nullptr, &first_window, nullptr, &second_window, nullptr});
    ASSERT_EQ(failed.size(), 5u);
    EXPECT_FALSE(failed[0] || failed[2] || failed[4]);
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{1, 3}}) {
        EXPECT_EQ(without[static_cast<std::size_t>(a)]->upper, failed[static_cast<std::size_t>(b)]->upper);
        EXPECT_EQ(without[static_cast<std::size_t>(a)]->two_sided, failed[static_cast<std::size_t>(b)]->two_sided);
    }
    const auto counted = scan_wide_pvalues({&first_window, &huge, &second_window});
    EXPECT_DOUBLE_EQ(counted[0]->upper, 1.0);  // had the huge window run, it would count
    EXPECT_TRUE(scan_wide_pvalues({nullptr, nullptr})[1] == std::nullopt);
    EXPECT_TRUE(scan_wide_pvalues({}).empty());
}

// For a scan of one window, the scan-wide upper value is the run's own overall
// upper p-value (replicates above the observed maximum, ties one half, over
// R) with the observed data counted as one more replicate: (1 + R p) / (R + 1).
// On many random windows with ties, from the test's own counting.
TEST(ScanPvalues, OneWindowGivesTheRunsOverallValueWithTheDataCounted) {
    std::mt19937 gen(11);
    for (int trial = 0; trial < 200; ++trial) {
        const int m = 1 + static_cast<int>(gen() % 6), r = 1 + static_cast<int>(gen() % 40);
        permutation_arrays a = make_permutation_arrays(m, r, 1);
        // Statistics on a coarse grid, so that ties are common.
        const auto draw = [&] { return static_cast<double>(static_cast<int>(gen() % 9) - 4) / 8; };
        window_extremes w;
        w.observed_maximum = -1000.0;
        w.observed_minimum = 1000.0;
        for (int i = 1; i <= m; ++i) {
            a.observed_statistic[i] = draw();
            w.observed_maximum = std::max(w.observed_maximum, a.observed_statistic[i]);
            w.observed_minimum = std::min(w.observed_minimum, a.observed_statistic[i]);
        }
        for (int k = 1; k <= r; ++k) {
            double lo = 1000.0, hi = -1000.0;
            for (int i = 1; i <= m; ++i) {
                a.replicate_statistic[i][k] = draw();
                lo = std::min(lo, a.replicate_statistic[i][k]);
                hi = std::max(hi, a.replicate_statistic[i][k]);
            }
            w.maximum.push_back(hi);
            w.minimum.push_back(lo);
        }
        dvector marker_p(1, m);
        const double overall = count_pvalues(w.observed_maximum, m, r, a, marker_p);
        const auto p = scan_wide_pvalues({&w});
        EXPECT_DOUBLE_EQ(p[0]->upper, (1 + r * overall) / (r + 1)) << "trial " << trial;
        EXPECT_GT(p[0]->upper, 0);
        EXPECT_LE(p[0]->two_sided, 1);
        EXPECT_GE(p[0]->two_sided, 1.0 / (r + 1));
    }
}

TEST(ScanPvalues, WindowsThatCannotShareReplicatesAreRefused) {
    const window_extremes fewer{0.5, -0.2, {0.1, 0.5, 0.7}, {-0.3, -0.1, -0.2}};
    const window_extremes lopsided{0.5, -0.2, {0.1, 0.5}, {-0.3}};
    const window_extremes empty{0.5, -0.2, {}, {}};
    const std::vector<std::pair<std::vector<const window_extremes*>, std::string>> cases = {
        {{&first_window, nullptr, &fewer},
         "window 3 has 3 replicates where the windows before it have 4; every window of a scan needs the same "
         "replicates"},
        {{&lopsided}, "window 1 has 2 replicate maxima but 1 minima"},
        {{nullptr, &empty}, "window 2 has no replicates"},
    };
    for (const auto& [windows, message] : cases) {
        try {
            scan_wide_pvalues(windows);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.status, 1);
            EXPECT_EQ(stop.text, "scan-wide p-values: " + message + "\n");
        }
    }
}

}  // namespace
}  // namespace hapshare::scan
