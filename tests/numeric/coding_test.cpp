/*
 * Checks the integer coding of haplotypes and the comparisons of alleles and vectors, mostly
 * against answers worked out by hand. For the listed table, decode_haplotype itself is the
 * reference, so its own round trip is tested first. The functions read their vectors from index 1,
 * and ints() turns ordinary zero-based lists into that form. In the allele tests -1 stands for an
 * untyped allele, which can pair with whatever it is compared to.
 */
#include "numeric/coding.h"

#include <gtest/gtest.h>

#include <vector>

namespace hapshare {
namespace {

int_vector ints(const std::vector<int>& values) {
    // An empty list gives the range 1..0, which holds no elements, so the loop below writes
    // nothing.
    int_vector v(1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i) + 1] = values[i];
    return v;
}

TEST(Coding, HaplotypeCodesRoundTrip) {
    const int_vector radices = ints({3, 2, 4});
    // The first digit varies fastest: 2 + 0 * 3 + 1 * (3 * 2) = 8.
    EXPECT_EQ(encode_haplotype(ints({2, 0, 1}), 3, radices), 8);
    int_vector digits(1, 3);
    decode_haplotype(8, digits, 3, radices);
    EXPECT_EQ(digits[1], 2);
    EXPECT_EQ(digits[2], 0);
    EXPECT_EQ(digits[3], 1);
    decode_haplotype(5, digits, 3, ints({2, 2, 2}));
    EXPECT_EQ(digits[1], 1);
    EXPECT_EQ(digits[2], 0);
    EXPECT_EQ(digits[3], 1);
    EXPECT_EQ(encode_haplotype(ints({4}), 1, ints({6})), 4);
    // 24 is 3 * 2 * 4, so the loop meets each valid code once and shows that no two share their
    // digits.
    for (int code = 0; code < 24; ++code) {
        decode_haplotype(code, digits, 3, radices);
        ASSERT_EQ(encode_haplotype(digits, 3, radices), code);
    }
}

// The listed digits are decode_haplotype's for every code, the table's and
// those beyond it (a code past the radices' product keeps its excess in the
// last digit), and nothing is listed past the limit.
TEST(Coding, ListedCodesDecodeAsDecodeHaplotype) {
    for (const std::vector<int>& radix : {std::vector<int>{3, 2, 4}, std::vector<int>{2, 2, 2, 2}, std::vector<int>{5}}) {
        const int n = static_cast<int>(radix.size());
        const int_vector radices = ints(radix);
        const decoded_codes listed = list_decoded_codes(n, radices, 1000);
        int product = 1;
        for (const int r : radix) product *= r;
        ASSERT_EQ(listed.code_count, product);
        int_vector expected(1, n), got(1, n);
        // The seven codes from product on have no entry in the table, so decode_listed has to get
        // their digits from the radices.
        for (int code = 0; code < product + 7; ++code) {
            decode_haplotype(code, expected, n, radices);
            decode_listed(listed, code, got, radices);
            for (int j = 1; j <= n; ++j) ASSERT_EQ(got[j], expected[j]) << "code " << code << " digit " << j;
        }
    }
    // The limit is inclusive: 24 codes fit a limit of 24, while 23 gives an empty list, not a
    // shortened one.
    EXPECT_EQ(list_decoded_codes(3, ints({3, 2, 4}), 23).code_count, 0);
    EXPECT_EQ(list_decoded_codes(3, ints({3, 2, 4}), 24).code_count, 24);
}

struct pair_case {
    int a, b, s, t, expected;
};

TEST(Coding, PairFitsGenotype) {
    // The pair is unordered and each allele may be used once: 1,1 fails against 1,2 because the
    // second 1 has no partner. In 0,3 against -1,3 the untyped side takes the 0, but 0,1 against
    // 2,-1 fails since 2 matches neither.
    const pair_case cases[] = {{1, 2, 2, 1, 1}, {1, 1, 1, 2, 0}, {0, 3, -1, 3, 1}, {4, 5, -1, -1, 1},
                               {0, 3, 3, -1, 1}, {0, 1, 2, -1, 0}};
    for (const pair_case& c : cases) EXPECT_EQ(pair_fits_genotype(c.a, c.b, c.s, c.t), c.expected) << c.a << c.b;
}

TEST(Coding, MendelianConsistent) {
    EXPECT_EQ(mendelian_consistent(0, 1, 2, 3, 1, 2), 1);
    EXPECT_EQ(mendelian_consistent(0, 1, 2, 3, 0, 1), 0);  // both alleles from the first parent
    // The child's typed 1 can come from the second parent, leaving the untyped allele to the
    // first. Allele 2 in the next two cases is carried by neither parent, so it fails in either
    // position.
    EXPECT_EQ(mendelian_consistent(0, 0, 1, 1, -1, 1), 1);
    EXPECT_EQ(mendelian_consistent(0, 0, 1, 1, -1, 2), 0);
    EXPECT_EQ(mendelian_consistent(0, 0, 1, 1, 2, -1), 0);
    EXPECT_EQ(mendelian_consistent(0, 0, 1, 1, -1, -1), 1);
}

struct distance_case {
    std::vector<int> h1, h2, g1, g2;
    int limit, expected;
};

TEST(Coding, GenotypeDistanceWithin) {
    // Mismatched alleles are counted, not the size of their difference: 1,2 against 2,3 pairs the
    // 2s and leaves 1 against 3, which counts 1. Counts add up over the markers, and a total equal
    // to the limit still passes.
    const distance_case cases[] = {
        {{1}, {1}, {2}, {2}, 1, 0},          // counts 2
        {{1}, {1}, {2}, {2}, 2, 1},
        {{1}, {2}, {2}, {3}, 0, 0},          // counts 1
        {{1}, {2}, {2}, {3}, 1, 1},
        {{1}, {2}, {2}, {1}, 0, 1},          // counts 0
        {{1}, {2}, {-1}, {3}, 0, 0},         // counts 1
        {{1}, {2}, {-1}, {-1}, 0, 1},        // counts 0
        {{1, 1}, {2, 2}, {2, 2}, {3, 3}, 1, 0},  // two markers of 1 each exceed 1
        {{-1, 1}, {-1, 1}, {2, 1}, {2, 1}, 0, 1},  // two untyped values count 0
    };
    for (const distance_case& c : cases) {
        const int n = static_cast<int>(c.h1.size());
        EXPECT_EQ(genotype_distance_within(ints(c.h1), ints(c.h2), ints(c.g1), ints(c.g2), n, c.limit), c.expected);
    }
}

TEST(Coding, VectorHelpers) {
    EXPECT_EQ(int_power(2, 0), 1);
    EXPECT_EQ(int_power(2, -3), 1);
    EXPECT_EQ(int_power(2, 5), 32);
    // With a length of 0 nothing is compared, so vectors that differ count as equal.
    EXPECT_EQ(int_vector_equal(ints({1}), ints({2}), 0), 1);
    EXPECT_EQ(int_vector_equal(ints({1, 2}), ints({1, 3}), 2), 0);
    // The distance sums absolute differences, 2 + 0 + 2 = 4; signed ones would cancel to 0.
    EXPECT_EQ(int_vector_distance(ints({0, 1, 2}), ints({2, 1, 0}), 3), 4);
    EXPECT_EQ(int_vector_distance(ints({0, 0, 0}), ints({0, 0, 3}), 3), 3);
    int_vector copy(1, 3);
    int_vector_copy(ints({7, 8, 9}), copy, 3);
    EXPECT_EQ(copy[3], 9);
}

}  // namespace
}  // namespace hapshare
