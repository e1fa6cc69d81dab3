#include "sharing/fast_family_scores.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace hapshare {

// Why the result is the reference's to the bit. For child c of family j the
// reference forms share_pt[j][c] as the fold, over l = 1..F in order and from
// 0, of partial(h, l) = (((0 + len(h, a_l)) + len(h, b_l)) + len(h, c_l)) +
// len(h, e_l), with h = paternal_transmitted[j][c] and a_l..e_l the four
// arrays of child 1 of family l. Every term depends only on the allele content
// of h and of the set members, so the fold is the same double for every child
// whose array holds the same alleles: it is computed once per distinct
// haplotype d, with the very same additions in the very same order. The
// lengths are the reference's own subtractions (x - position[t] on the left,
// position[t] - x on the right, at the same t), found from where the pair
// first disagrees instead of by walking.
//
// Signed zeros: the reference's partial starts as 0 + len, which turns a
// length of -0 into +0. Lengths are stored as 0 + len here, and partial starts
// from the stored first length; adding a stored +0 instead of a -0 to a value
// that cannot be -0 (a sum starting from 0 never is, in round-to-nearest)
// gives the same double.

namespace {

using word = std::uint64_t;
constexpr int word_bits = 64;
constexpr int tile = 8;              // haplotypes summed side by side in the fold
constexpr int block_budget = 32768;  // doubles of lengths per block of haplotypes (256 KiB, within L2)

// Every child's four arrays numbered by distinct allele content: ids 1..count.
struct haplotype_index {
    int count = 0;
    ragged_int_matrix child_id;              // [f][4(c-1)+r]: r = 1..4 for pt, pn, mt, mn
    index_vector<const int*> representative;  // [1..count]: alleles of markers 1..M at [0..M-1]
};

std::uint64_t row_hash(const int* row, int marker_count) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (int t = 0; t < marker_count; ++t) {
        h ^= static_cast<std::uint32_t>(row[t]);
        h *= 0x100000001b3ULL;
        h ^= h >> 29;
    }
    return h;
}

bool same_alleles(const int* a, const int* b, int marker_count) {
    for (int t = 0; t < marker_count; ++t)
        if (a[t] != b[t]) return false;
    return true;
}

const int* child_row(const transmission_arrays& h, int f, int c, int r) {
    switch (r) {
        case 1: return h.paternal_transmitted[f][c].data();
        case 2: return h.paternal_nontransmitted[f][c].data();
        case 3: return h.maternal_transmitted[f][c].data();
        default: return h.maternal_nontransmitted[f][c].data();
    }
}

haplotype_index index_haplotypes(const family_store& store, const transmission_arrays& h, int marker_count) {
    haplotype_index index;
    const int f_count = store.family_count;
    int_vector row_length(1, f_count);
    long rows = 0;
    for (int f = 1; f <= f_count; ++f) {
        row_length[f] = 4 * store.child_count[f];
        rows += row_length[f];
    }
    index.child_id = ragged_int_matrix(1, f_count, row_length);
    index.representative = index_vector<const int*>(1, static_cast<int>(rows));

    // Open addressing over ids; 0 marks a free slot.
    std::size_t capacity = 16;
    while (capacity < 2 * static_cast<std::size_t>(rows)) capacity *= 2;
    int_vector slot(1, static_cast<int>(capacity));
    for (int f = 1; f <= f_count; ++f)
        for (int c = 1; c <= store.child_count[f]; ++c)
            for (int r = 1; r <= 4; ++r) {
                const int* row = child_row(h, f, c, r);
                std::size_t s = row_hash(row, marker_count) & (capacity - 1);
                while (slot[static_cast<int>(s) + 1] != 0 &&
                       !same_alleles(index.representative[slot[static_cast<int>(s) + 1]], row, marker_count))
                    s = (s + 1) & (capacity - 1);
                int& id = slot[static_cast<int>(s) + 1];
                if (id == 0) {
                    id = ++index.count;
                    index.representative[id] = row;
                }
                index.child_id[f][4 * (c - 1) + r] = id;
            }
    return index;
}

// The alleles as bit planes, so that one pass of XORs gives where two
// haplotypes differ over 64 markers. Marker t is bit (t-1) % 64 of word
// (t-1) / 64; each marker's values are renumbered 0, 1, ... and plane b holds
// bit b of that number. Words past marker M are 0 for every haplotype.
struct bit_planes {
    int plane_count = 1;  // B
    int word_count = 1;   // W
    int haplotype_count = 0;
    index_vector<word> bits;  // [(w * B + b) * D + d - 1], w and b from 0

    const word* column(int w, int b) const {
        return bits.data() + (static_cast<std::size_t>(w) * plane_count + b) * haplotype_count;
    }
};

// Marker t's values among the distinct haplotypes renumbered 0, 1, ... in
// rising order into code[1..D]; returns the largest number. `order` is
// working space of D.
int renumber_marker(const haplotype_index& index, int t, int_vector& order, int_vector& code) {
    const auto allele = [&](int d) { return index.representative[d][t - 1]; };
    for (int d = 1; d <= index.count; ++d) order[d] = d;
    std::sort(order.data(), order.data() + index.count, [&](int a, int b) { return allele(a) < allele(b); });
    int next = -1;
    for (int n = 1; n <= index.count; ++n) {
        if (n == 1 || allele(order[n]) != allele(order[n - 1])) ++next;
        code[order[n]] = next;
    }
    return next;
}

// Two passes over the markers, the first for the number of planes, so that
// only one marker's numbers are held at a time.
bit_planes make_bit_planes(const haplotype_index& index, int marker_count) {
    const int d_count = index.count;
    int_vector order(1, d_count), code(1, d_count);
    int largest = 0;
    for (int t = 1; t <= marker_count; ++t) largest = std::max(largest, renumber_marker(index, t, order, code));
    bit_planes p;
    p.plane_count = std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(largest))));
    p.word_count = (marker_count + word_bits - 1) / word_bits;
    p.haplotype_count = d_count;
    p.bits = index_vector<word>(1, p.word_count * p.plane_count * d_count);
    word* bits = p.bits.data();
    for (int t = 1; t <= marker_count; ++t) {
        renumber_marker(index, t, order, code);
        const int w = (t - 1) / word_bits;
        const word bit = word{1} << ((t - 1) % word_bits);
        for (int b = 0; b < p.plane_count; ++b) {
            word* column = bits + (static_cast<std::size_t>(w) * p.plane_count + b) * d_count;
            for (int d = 1; d <= d_count; ++d)
                if ((code[d] >> b) & 1) column[d - 1] |= bit;
        }
    }
    return p;
}

// The lengths a pair can have at one test position: the left one indexed by
// the last disagreeing marker at or before k (k itself when marker k
// disagrees, 0 when there is none), the right one by the first disagreeing
// marker after k (M+1 when there is none).
struct length_tables {
    int k = 1;
    dvector left;   // [0..M]: x - position[p+1] for p < k, 0 for p = k
    dvector right;  // [1..M+1]: position[n-1] - x for n > k+1, 0 for n = k+1
    // Below 64 markers: 0 + (left[p] + right[n]), the stored length of a pair
    // whose disagreements are last at p and first after k at n, in element
    // p * 64 + n - 1 from 0.
    dvector pair;  // [1..64 * 64]
};

length_tables make_length_tables(int marker_count) {
    return {1, dvector(0, marker_count), dvector(1, marker_count + 1),
            marker_count < word_bits ? dvector(1, word_bits * word_bits) : dvector()};
}

void fill_length_tables(double x, int k, real_row position, int marker_count, length_tables& t) {
    t.k = k;
    for (int p = 0; p < k; ++p) t.left[p] = x - position[p + 1];
    t.left[k] = 0;
    t.right[k + 1] = 0;
    for (int n = k + 2; n <= marker_count + 1; ++n) t.right[n] = position[n - 1] - x;
    if (marker_count >= word_bits) return;
    double* pair = t.pair.data();
    for (int p = 0; p <= k; ++p)
        for (int n = k + 1; n <= marker_count + 1; ++n) pair[p * word_bits + n - 1] = 0.0 + (t.left[p] + t.right[n]);
}

// The stored lengths of haplotype columns first..first+width-1 with column v
// into row[0..width-1], for fewer than 64 markers and at most 8 planes
// (`fixed_planes` 0 stands for p.plane_count). No branches: every run ends
// within the one word, and the bits past marker M never disagree, so a
// sentinel bit at marker M+1 stands for "no disagreement after k". The length
// loops are kept out of line so that they have the registers to themselves.
template <int fixed_planes>
[[gnu::noinline]] void one_word_lengths(const bit_planes& p, int first, int width, int v, const length_tables& t,
                                        int marker_count, double* __restrict row) {
    constexpr int most_planes = fixed_planes == 0 ? 8 : fixed_planes;
    const int planes = fixed_planes == 0 ? p.plane_count : fixed_planes;
    const word* column[most_planes];
    word own[most_planes];
    for (int b = 0; b < planes; ++b) {
        column[b] = p.column(0, b) + first;
        own[b] = p.column(0, b)[v];
    }
    const word through_k = (word{2} << (t.k - 1)) - 1;
    const word sentinel = word{1} << marker_count;
    const double* __restrict pair = t.pair.data();
    for (int n = 0; n < width; ++n) {
        word m = 0;
        for (int b = 0; b < planes; ++b) m |= column[b][n] ^ own[b];
        // Shifted up by one with bit 0 set, the highest bit is at `last` (0 when
        // nothing disagrees up to k); 63 ^ clz is 63 - clz, the bit-scan itself.
        const int last = 63 ^ __builtin_clzll(((m & through_k) << 1) | 1);
        const int next = __builtin_ctzll((m & ~through_k) | sentinel) + 1;
        row[n] = pair[last * word_bits + next - 1];
    }
}

// The same for any number of markers and planes: the runs are followed word by
// word out from marker k's word.
template <int fixed_planes>
[[gnu::noinline]] void any_word_lengths(const bit_planes& p, int first, int width, int v, const length_tables& t,
                                        int marker_count, double* __restrict row) {
    const int planes = fixed_planes == 0 ? p.plane_count : fixed_planes;
    const auto differ = [&](int w, int u) {
        word m = 0;
        for (int b = 0; b < planes; ++b) {
            const word* column = p.column(w, b);
            m |= column[u] ^ column[v];
        }
        return m;
    };
    const int k0 = t.k - 1;  // bit index of marker k
    const int wk = k0 / word_bits, bk = k0 % word_bits;
    const word through_k = (word{2} << bk) - 1;  // bits of markers up to k in its word
    const double* left = t.left.data();          // left[0] is element 0
    const double* right = t.right.data() - 1;    // right[1] is element 1
    for (int n = 0; n < width; ++n) {
        const int u = first + n;
        const word m = differ(wk, u);
        int last = 0;  // last disagreeing marker <= k
        if (const word low = m & through_k; low != 0) {
            last = wk * word_bits + (63 ^ __builtin_clzll(low)) + 1;
        } else {
            for (int w = wk - 1; w >= 0; --w)
                if (const word below = differ(w, u); below != 0) {
                    last = w * word_bits + (63 ^ __builtin_clzll(below)) + 1;
                    break;
                }
        }
        int next = marker_count + 1;  // first disagreeing marker > k
        if (const word high = m & ~through_k; high != 0) {
            next = wk * word_bits + __builtin_ctzll(high) + 1;
        } else {
            for (int w = wk + 1; w < p.word_count; ++w)
                if (const word above = differ(w, u); above != 0) {
                    next = w * word_bits + __builtin_ctzll(above) + 1;
                    break;
                }
        }
        row[n] = 0.0 + (left[last] + right[next]);
    }
}

// The comparison sets as member numbers: the distinct haplotypes that occur in
// some family's set, and for family l its four members in the set's order.
struct comparison_sets {
    int member_count = 0;
    int_vector member_column;  // [1..member_count]: haplotype column (id - 1)
    int_vector member_of;      // [4(l-1)+r], from 0
};

comparison_sets make_comparison_sets(const family_store& store, const haplotype_index& index) {
    comparison_sets sets;
    int_vector member_of_id(1, index.count);  // 0: not a member
    sets.member_column = int_vector(1, index.count);
    sets.member_of = int_vector(1, 4 * store.family_count);
    for (int l = 1; l <= store.family_count; ++l)
        for (int r = 1; r <= 4; ++r) {
            const int id = index.child_id[l][r];  // child 1
            if (member_of_id[id] == 0) {
                member_of_id[id] = ++sets.member_count;
                sets.member_column[sets.member_count] = id - 1;
            }
            sets.member_of[4 * (l - 1) + r] = member_of_id[id] - 1;
        }
    return sets;
}

// The fold over families for `width` haplotypes of a block, `tile` side by
// side: out[n] = sum over l in order of (((a + b) + c) + e), a..e the stored
// lengths of haplotype n with family l's four members. The lanes are
// independent sums, each the reference's order of additions.
[[gnu::noinline]] void fold_families(const double* block, const int* offset, int f_count, int width,
                                     double* __restrict out) {
    using pair_of_lanes = double __attribute__((vector_size(2 * sizeof(double))));
    constexpr int groups = tile / 2;
    for (int start = 0; start < width; start += tile) {
        pair_of_lanes sum[groups] = {};
        for (int l = 0; l < f_count; ++l) {
            const double* a = block + offset[4 * l] + start;
            const double* b = block + offset[4 * l + 1] + start;
            const double* c = block + offset[4 * l + 2] + start;
            const double* e = block + offset[4 * l + 3] + start;
            for (int g = 0; g < groups; ++g) {
                pair_of_lanes va, vb, vc, ve;
                std::memcpy(&va, a + 2 * g, sizeof va);
                std::memcpy(&vb, b + 2 * g, sizeof vb);
                std::memcpy(&vc, c + 2 * g, sizeof vc);
                std::memcpy(&ve, e + 2 * g, sizeof ve);
                sum[g] += ((va + vb) + vc) + ve;
            }
        }
        std::memcpy(out + start, sum, sizeof sum);
    }
}

// share(d) for the haplotype columns first..first+width-1 at the tables' test
// position into shared[first+1..]: the stored lengths of every member with
// them, one row of `stride` per member, then the fold over families.
void sum_block(const bit_planes& p, const comparison_sets& sets, const length_tables& t, int marker_count,
               int first, int width, int stride, dvector& lengths, int_vector& row_offset, dvector& shared) {
    double* block = lengths.data();
    for (int s = 1; s <= sets.member_count; ++s) {
        double* row = block + static_cast<std::size_t>(s - 1) * stride;
        const int v = sets.member_column[s];
        if (marker_count >= word_bits || p.plane_count > 8) {
            if (p.plane_count == 1)
                any_word_lengths<1>(p, first, width, v, t, marker_count, row);
            else if (p.plane_count == 2)
                any_word_lengths<2>(p, first, width, v, t, marker_count, row);
            else
                any_word_lengths<0>(p, first, width, v, t, marker_count, row);
        } else if (p.plane_count == 1)
            one_word_lengths<1>(p, first, width, v, t, marker_count, row);
        else if (p.plane_count == 2)
            one_word_lengths<2>(p, first, width, v, t, marker_count, row);
        else
            one_word_lengths<0>(p, first, width, v, t, marker_count, row);
        for (int n = width; n < stride; ++n) row[n] = 0;
    }
    // `shared` has room for whole tiles past the last haplotype.
    fold_families(block, row_offset.data(), sets.member_of.size() / 4, width, shared.data() + first);
}

}  // namespace

void compute_family_scores_fast(const family_store& store, const transmission_arrays& haplotypes, real_row position,
                                int marker_count, child_sharing_sums& share, family_scores& scores) {
    const int f_count = store.family_count;
    const haplotype_index index = index_haplotypes(store, haplotypes, marker_count);
    const bit_planes planes = make_bit_planes(index, marker_count);
    const comparison_sets sets = make_comparison_sets(store, index);

    const int d_count = index.count;
    const int rounded = (d_count + tile - 1) / tile * tile;
    const int stride = std::max(tile, std::min(rounded, block_budget / std::max(1, sets.member_count) / tile * tile));
    dvector lengths(1, sets.member_count * stride);
    int_vector row_offset(1, 4 * f_count);  // member rows of each family's set within a block
    for (int n = 1; n <= 4 * f_count; ++n) row_offset[n] = sets.member_of[n] * stride;
    dvector shared(1, rounded);  // share(d) at the current test position
    length_tables t = make_length_tables(marker_count);

    for (int i = 1; i <= marker_count; ++i) {
        const double x = position[i];
        fill_length_tables(x, find_split_marker(x, position, marker_count), position, marker_count, t);
        for (int first = 0; first < d_count; first += stride)
            sum_block(planes, sets, t, marker_count, first, std::min(stride, d_count - first), stride, lengths,
                      row_offset, shared);

        // From here on exactly the reference's operations on the per-child sums.
        for (int j = 1; j <= f_count; ++j) {
            const ranged_view<const int> id = index.child_id[j];
            for (int c = 1; c <= store.child_count[j]; ++c) {
                share.share_pt[j][c] = shared[id[4 * (c - 1) + 1]];
                share.share_pn[j][c] = shared[id[4 * (c - 1) + 2]];
                share.share_mt[j][c] = shared[id[4 * (c - 1) + 3]];
                share.share_mn[j][c] = shared[id[4 * (c - 1) + 4]];
            }
        }
        score_families(store, share, i, scores);
    }
}

}  // namespace hapshare
