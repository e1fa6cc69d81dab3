/*
 * Checks the in-place sort and the two index sorts, which leave the keys alone and fill indx with
 * positions in ascending key order. Small cases pin the exact order of equal keys, since a
 * different but still sorted order would change results that depend on it. Random, sorted and
 * reversed inputs then check correctness whatever the ties do.
 */
#include "numeric/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace hapshare {
namespace {

int_vector ints(const std::vector<int>& values) {
    int_vector v(1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
    return v;
}

// Copies elements 1 to n into a zero-based vector, so results can be compared with a plain list.
std::vector<int> contents(const int_vector& v, int n) {
    std::vector<int> out;
    for (int i = 1; i <= n; ++i) out.push_back(v[i]);
    return out;
}

// The order of equal keys is the quicksort's own, which later tie-breaks use.
TEST(Sorting, IndexIntsLeavesEqualKeysInTheQuicksortsOrder) {
    const int_vector keys = ints({5, 3, 5, 1, 5, 2, 5, 4});
    int_vector indx(1, 8);
    index_ints(keys, indx, 8);
    // The 5s stand at positions 1, 3, 5 and 7 but come out as 5, 3, 7, 1, so the sort is not
    // stable at this length. One more 5 at the end changes their order to 1, 5, 7, 3, 9 below.
    EXPECT_EQ(contents(indx, 8), (std::vector<int>{4, 6, 2, 8, 5, 3, 7, 1}));

    const int_vector nine = ints({5, 3, 5, 1, 5, 2, 5, 4, 5});
    int_vector indx9(1, 9);
    index_ints(nine, indx9, 9);
    EXPECT_EQ(contents(indx9, 9), (std::vector<int>{4, 6, 2, 8, 1, 5, 7, 3, 9}));
}

TEST(Sorting, ShortRangesAreStableAndTrivialSizesWork) {
    dvector keys(1, 7);
    const double values[] = {2, 1, 2, 1, 0, 2, 1};
    for (int i = 1; i <= 7; ++i) keys[i] = values[i - 1];
    int_vector indx(1, 7);
    index_reals(keys, indx, 7);
    // Seven keys keep ties in input order: the 0 at 5, the 1s at 2, 4, 7, then the 2s at 1, 3, 6.
    EXPECT_EQ(contents(indx, 7), (std::vector<int>{5, 2, 4, 7, 1, 3, 6}));

    int_vector one = ints({42});
    int_vector indx1(1, 1);
    index_ints(one, indx1, 1);
    EXPECT_EQ(indx1[1], 1);
    sort_ints(one, 1);
    int_vector none(1, 0);
    sort_ints(none, 0);
    EXPECT_EQ(one[1], 42);
}

// Whatever the tie order, the result must be sorted and a permutation.
TEST(Sorting, SortsRandomSortedAndReversedVectors) {
    // The fixed seed makes each run test the same vectors.
    std::mt19937 generator(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(generator() % 400);
        std::vector<int> values(static_cast<std::size_t>(n));
        // Only 20 distinct values for up to 400 elements, so most vectors are full of ties.
        for (int& v : values) v = static_cast<int>(generator() % 20);
        if (trial % 3 == 1) std::sort(values.begin(), values.end());
        // Sorting through reverse iterators leaves the values in descending order.
        if (trial % 3 == 2) std::sort(values.rbegin(), values.rend());
        int_vector a = ints(values);
        sort_ints(a, n);
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(contents(a, n), expected);

        const int_vector keys = ints(values);
        int_vector indx(1, n);
        index_ints(keys, indx, n);
        // Counts how often each position appears in indx; slot 0 stays unused because positions
        // start at 1.
        std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 1; i <= n; ++i) {
            ++seen[static_cast<std::size_t>(indx[i])];
            if (i > 1) {
                ASSERT_LE(keys[indx[i - 1]], keys[indx[i]]);
            }
        }
        // Ordered keys alone would also pass if one position were repeated and another lost, so
        // each must appear exactly once.
        for (int i = 1; i <= n; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], 1);
    }
}

}  // namespace
}  // namespace hapshare
