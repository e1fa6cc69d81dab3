/*
 * Compares, copies and measures 1-based integer rows, and packs a row of digits into one integer
 * code and back. encode_haplotype and decode_haplotype share the radices r, with digit 1 the least
 * significant. list_decoded_codes runs the decoder over every code in advance, so that later
 * decoding can be a table lookup.
 */
#include "numeric/coding.h"

namespace hapshare {

int int_vector_equal(int_row a, int_row b, int n) {
    for (int i = 1; i <= n; ++i)
        if (a[i] != b[i]) return 0;
    return 1;
}

void int_vector_copy(int_row source, int_row_out destination, int n) {
    for (int i = 1; i <= n; ++i) destination[i] = source[i];
}

int int_power(int base, int exponent) {
    int result = 1;
    for (int i = 1; i <= exponent; ++i) result *= base;
    return result;
}

int encode_haplotype(int_row a, int n, int_row r) {
    int code = a[1];
    int weight = 1;
    for (int i = 2; i <= n; ++i) {
        weight *= r[i - 1];
        code += a[i] * weight;
    }
    return code;
}

// Works from the top digit down, and needs n of at least 1 because r[n] is read. With radices 2,
// 3, 2 the weights are 6, 2, 1, so code 9 gives a[3] = 1, a[2] = 1, a[1] = 1.
void decode_haplotype(int code, int_row_out a, int n, int_row r) {
    int product = 1;
    for (int i = 1; i <= n; ++i) product *= r[i];
    int weight = product / r[n];
    int x = code;
    for (int i = 1; i <= n; ++i) {
        const int p = n - i + 1;
        a[p] = x / weight;
        x -= a[p] * weight;
        if (i < n) weight /= r[n - i];
    }
}

decoded_codes list_decoded_codes(int n, int_row r, int limit) {
    decoded_codes listed;
    listed.n = n;
    long long product = 1;
    // Stopping once past limit keeps the long long product from overflowing.
    for (int i = 1; i <= n && product <= limit; ++i) product *= r[i];
    if (n < 1 || product > limit) return listed;
    listed.code_count = static_cast<int>(product);
    listed.digits.resize(static_cast<std::size_t>(product) * static_cast<std::size_t>(n));
    for (int code = 0; code < listed.code_count; ++code)
        decode_haplotype(code, int_row_out(listed.digits.data() + static_cast<std::size_t>(code) * n, 1, n), n, r);
    return listed;
}

int int_vector_distance(int_row a, int_row b, int n) {
    // A whole-number sum, the same in any order, so the loop runs over the
    // raw rows for the compiler to do several markers at once.
    const int* x = a.data();
    const int* y = b.data();
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const int d = x[i] - y[i];
        total += d < 0 ? -d : d;
    }
    return total;
}

}  // namespace hapshare
