/*
 * Checks the arrays whose index bounds are chosen by the caller and inclusive at both ends: how
 * indices map to the underlying storage, that asking for pages early leaves the values alone, and
 * how a failed allocation is reported. The layout tests write through the indices and read back
 * through the raw zero-based pointer. The failure tests expect a run_stop carrying a message, not
 * std::bad_alloc.
 */
#include "numeric/index_arrays.h"

#include <gtest/gtest.h>

#include "numeric/run_stop.h"

namespace hapshare {
namespace {

TEST(IndexArrays, VectorsCoverTheirInclusiveRange) {
    dvector one(1, 1);
    dvector two(1, 2);
    EXPECT_EQ(one.size(), 1);
    EXPECT_EQ(two.size(), 2);
    two[1] = 0.5;
    two[2] = 1.5;
    EXPECT_EQ(two.data()[1], 1.5);
    int_vector shifted(3, 5);
    shifted[3] = 7;
    EXPECT_EQ(shifted.data()[0], 7);
    // An upper bound one below the lower is the valid way to ask for no elements.
    int_vector empty(1, 0);
    EXPECT_EQ(empty.size(), 0);
}

TEST(IndexArrays, MatrixRowsAndTensorAreRowMajor) {
    int_matrix m(1, 2, 1, 3);
    m[2][3] = 9;
    EXPECT_EQ(m.row_data(2)[2], 9);
    d3tensor t(1, 2, 1, 3, 1, 4);
    t[1][3][4] = 5;
    t[2][1][1] = 6;
    // Planes hold 3 * 4 = 12 values, so the offset is 0 * 12 + 2 * 4 + 3 = 11.
    EXPECT_EQ(t.data()[11], 5);  // t[1][3][4] is the last of the first plane
    EXPECT_EQ(t.data()[12], 6);  // t[2][1][1] follows it
}

// Asking for a block's pages ahead keeps what it holds, written or not,
// from an odd start to an odd end.
TEST(IndexArrays, PrefaultedPagesKeepTheirContents) {
    int_vector v(1, 300000);
    for (int i = 1; i <= 300000; i += 7) v[i] = i;
    // The range runs from v[3] to v[299992], leaving elements outside it at both ends of the
    // vector.
    prefault_pages(&v[3], 299990 * sizeof(int));
    // A null pointer or a length of zero must be accepted and do nothing.
    prefault_pages(nullptr, 4096);
    prefault_pages(&v[1], 0);
    // Elements the first loop skipped must read 0, so this also relies on a new int_vector
    // starting zeroed.
    for (int i = 1; i <= 300000; ++i) ASSERT_EQ(v[i], (i - 1) % 7 == 0 ? i : 0) << i;
}

TEST(IndexArrays, RaggedRowsTakeTheirLengths) {
    int_vector len(1, 3);
    len[1] = 3;
    len[2] = 1;
    len[3] = 2;
    ragged_int_matrix r(1, 3, len);
    EXPECT_EQ(r.row_length(1), 3);
    EXPECT_EQ(r.row_length(2), 1);
    EXPECT_EQ(r.row_length(3), 2);
    // The last element of row 1 and the first of row 2 are set together, so rows that overlapped
    // would show up in the reads below.
    r[1][3] = 4;
    r[2][1] = 5;
    EXPECT_EQ(r[1][3], 4);
    EXPECT_EQ(r[2][1], 5);
}

// A request beyond the machine's memory fails with the shape's message.
TEST(IndexArrays, ImpossibleRequestsEndThroughRunError) {
    // Runs make and returns the text of the run_stop it throws. A construction that succeeds gives
    // "no failure", which matches none of the expected messages.
    const auto message_of = [](auto make) {
        try {
            make();
        } catch (const run_stop& stop) {
            EXPECT_TRUE(stop.to_stderr);
            EXPECT_EQ(stop.status, 1);
            return stop.text;
        }
        return std::string("no failure");
    };
    // The value fits an int, but products of two or three such extents come near or pass the
    // 64-bit limits, so a byte count that wrapped round could look small enough to succeed.
    const int big = 2000000000;
    EXPECT_EQ(message_of([&] { d3tensor t(1, big, 1, big, 1, 4); }),
              "Numerical Recipes run-time error...\nallocation failure 3 in d3tensor()\n...now exiting to system...\n");
    EXPECT_EQ(message_of([&] { d3tensor t(1, 1000, 1, 1000, 1, big); }),
              "Numerical Recipes run-time error...\nallocation failure 3 in d3tensor()\n...now exiting to system...\n");
    EXPECT_EQ(message_of([&] { matrix m(1, big, 1, big); }),
              "Numerical Recipes run-time error...\nallocation failure 2 in matrix()\n...now exiting to system...\n");
    // int_matrix shares the message of matrix, so the text names matrix() here too.
    EXPECT_EQ(message_of([&] { int_matrix m(1, big, 1, big); }),
              "Numerical Recipes run-time error...\nallocation failure 2 in matrix()\n...now exiting to system...\n");
    EXPECT_EQ(message_of([&] {
                  // v stays alive while w is requested, so both blocks are needed at once.
                  dvector v(1, big);  // 16 GB each: together beyond the machine
                  dvector w(1, big);
              }),
              "Numerical Recipes run-time error...\nallocation failure in dvector()\n...now exiting to system...\n");
}

}  // namespace
}  // namespace hapshare
