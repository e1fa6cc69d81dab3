#pragma once
// Small pure functions over 1-based integer vectors and allele pairs: vector
// equality, copy and distance, an integer power, the mixed-radix haplotype
// code, and the genotype consistency tests that understand the untyped allele
// code -1. Truth values are 1 and 0.
#include <cstddef>
#include <vector>

#include "numeric/index_arrays.h"

namespace hapshare {

using int_row = ranged_view<const int>;
using int_row_out = ranged_view<int>;

// 1 when a[i] == b[i] for every i in 1..n (n < 1 gives 1).
int int_vector_equal(int_row a, int_row b, int n);
// destination[i] = source[i] for i in 1..n.
void int_vector_copy(int_row source, int_row_out destination, int n);
// base to the power exponent; an exponent below 1 gives 1.
int int_power(int base, int exponent);

// a[1] + a[2]*r[1] + a[3]*r[1]*r[2] + ...; marker 1 is the least significant
// digit. The caller keeps the product of the radices below 2^31.
int encode_haplotype(int_row a, int n, int_row r);
// Writes the n digits of `code` into a[1..n] (the inverse of encode_haplotype
// for 0 <= code < product of radices; excess stays in digit n).
void decode_haplotype(int code, int_row_out a, int n, int_row r);

// The digits of every code below the product of the radices r[1..n], listed
// once when that product is at most `limit`, so that a segment's many groups
// are decoded by lookup rather than by division. Lists nothing (code_count 0)
// when the codes are more.
struct decoded_codes {
    int n = 0;
    int code_count = 0;
    std::vector<int> digits;  // code c's digits 1..n at c * n .. c * n + n - 1
};
decoded_codes list_decoded_codes(int n, int_row r, int limit);
// Code's digits as listed (digit i at [i - 1]), or null when it is not.
inline const int* listed_digits(const decoded_codes& listed, int code) {
    return code >= 0 && code < listed.code_count
               ? listed.digits.data() + static_cast<std::size_t>(code) * static_cast<std::size_t>(listed.n)
               : nullptr;
}
// Code's digits into a[1..n], as decode_haplotype writes them.
inline void decode_listed(const decoded_codes& listed, int code, int_row_out a, int_row r) {
    if (const int* digit = listed_digits(listed, code)) {
        for (int i = 1; i <= listed.n; ++i) a[i] = digit[i - 1];
    } else {
        decode_haplotype(code, a, listed.n, r);
    }
}

// Whether the candidate pair (a, b) agrees with the possibly partly untyped
// genotype (s, t).
inline int pair_fits_genotype(int a, int b, int s, int t);
// Whether a child (s, t) can take one allele from parent (a, b) and one from
// parent (p, q).
inline int mendelian_consistent(int a, int b, int p, int q, int s, int t);
// 1 when the summed allele mismatches of the pair (h1, h2) against the
// genotype (g1, g2) over markers 1..n never exceed `limit`.
// (Inline: the reconstruction's thinning and checks call these for every
// group and child.)
inline int genotype_distance_within(int_row h1, int_row h2, int_row g1, int_row g2, int n, int limit);
// Those summed mismatches when they are at most `cap`; some number above
// `cap` otherwise (the sum stops once past it).
inline int genotype_distance_capped(int_row h1, int_row h2, int_row g1, int_row g2, int n, int cap);
// Sum over i in 1..n of |a[i] - b[i]|.
int int_vector_distance(int_row a, int_row b, int n);

inline int pair_fits_genotype(int a, int b, int s, int t) {
    if (s != -1 && t != -1) return (a == s && b == t) || (a == t && b == s);
    if (s != -1) return a == s || b == s;
    if (t != -1) return a == t || b == t;
    return 1;
}

inline int mendelian_consistent(int a, int b, int p, int q, int s, int t) {
    if (s != -1 && t != -1) {
        const auto forms = [s, t](int x, int y) { return (x == s && y == t) || (x == t && y == s); };
        return forms(a, p) || forms(a, q) || forms(b, p) || forms(b, q);
    }
    if (s == -1 && t != -1) return t == a || t == b || t == p || t == q;
    if (s != -1) return s == a || s == b || s == p || s == q;
    return 1;
}

inline int genotype_distance_within(int_row h1, int_row h2, int_row g1, int_row g2, int n, int limit) {
    return genotype_distance_capped(h1, h2, g1, g2, n, limit) <= limit ? 1 : 0;
}

inline int genotype_distance_capped(int_row h1, int_row h2, int_row g1, int_row g2, int n, int cap) {
    int total = 0;
    for (int j = 1; j <= n; ++j) {
        const int a = h1[j], b = h2[j], s = g1[j], t = g2[j];
        const int untyped = (a == -1) + (b == -1) + (s == -1) + (t == -1);
        if (untyped == 0) {
            if ((a == s && b == t) || (a == t && b == s)) {
            } else if (a != s && a != t && b != s && b != t) {
                total += 2;
            } else {
                total += 1;
            }
        } else if (untyped == 1) {
            if ((a == -1 && b != s && b != t) || (b == -1 && a != s && a != t) || (s == -1 && t != a && t != b) ||
                (t == -1 && s != a && s != b))
                total += 1;
        }
        if (total > cap) return total;
    }
    return total;
}

}  // namespace hapshare
