#include "sharing/fast_family_scores.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "numeric/cpu_features.h"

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

// One block of families' contents in order of first appearance within it.
struct distinct_rows {
    std::vector<const int*> row;
    std::vector<std::uint64_t> hash;
    std::vector<int> id;  // their ids over all families
};

// The number (from 0) of `row`'s content in `rows`, added when new; `slot`
// is an open-addressing table of 1 + numbers, 0 marking a free slot, with
// room for twice the rows it will meet.
int number_row(std::vector<int>& slot, distinct_rows& rows, const int* row, std::uint64_t hash, int marker_count) {
    const std::size_t mask = slot.size() - 1;
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
        const int at = slot[s];
        if (at == 0) {
            rows.row.push_back(row);
            rows.hash.push_back(hash);
            slot[s] = static_cast<int>(rows.row.size());
            return slot[s] - 1;
        }
        if (rows.hash[static_cast<std::size_t>(at) - 1] == hash &&
            same_alleles(rows.row[static_cast<std::size_t>(at) - 1], row, marker_count))
            return at - 1;
    }
}

std::vector<int> open_table(std::size_t rows) {
    std::size_t capacity = 16;
    while (capacity < 2 * rows) capacity *= 2;
    return std::vector<int>(capacity, 0);
}

// Ids in order of first appearance over the families, children and roles in
// order. Every child's four arrays are the very rows of its parents' four
// haplotypes, one of the father's and the other, one of the mother's and the
// other (transmission.h): so the first child's arrays hold every content of
// its family first, and the others' are the first child's rows again. The
// first children's rows are numbered a block of families at a time, side by
// side, and the blocks' lists then joined in family order.
haplotype_index index_haplotypes(const family_store& store, const transmission_arrays& h, int marker_count,
                                 work_team& team) {
    haplotype_index index;
    const int f_count = store.family_count;
    int_vector row_length(1, f_count);
    for (int f = 1; f <= f_count; ++f) row_length[f] = 4 * store.child_count[f];
    index.child_id = ragged_int_matrix(1, f_count, row_length);

    const int per_block = std::max(32, (f_count + 2 * team.size() - 1) / (2 * team.size()));
    const int blocks = (f_count + per_block - 1) / per_block;
    std::vector<distinct_rows> distinct(static_cast<std::size_t>(blocks));
    // Block b holds families b * per_block + 1 .. end.
    team.run_blocks(f_count, per_block, [&](int begin, int end, int) {
        distinct_rows& rows = distinct[static_cast<std::size_t>(begin / per_block)];
        std::vector<int> slot = open_table(4 * static_cast<std::size_t>(end - begin));
        for (int f = begin + 1; f <= end; ++f)
            for (int r = 1; r <= 4; ++r) {
                const int* row = child_row(h, f, 1, r);
                index.child_id[f][r] = number_row(slot, rows, row, row_hash(row, marker_count), marker_count);
            }
    });
    std::size_t local_total = 0;
    for (const distinct_rows& rows : distinct) local_total += rows.row.size();
    distinct_rows all;
    std::vector<int> slot = open_table(local_total);
    for (distinct_rows& rows : distinct) {
        rows.id.resize(rows.row.size());
        for (std::size_t n = 0; n < rows.row.size(); ++n)
            rows.id[n] = number_row(slot, all, rows.row[n], rows.hash[n], marker_count) + 1;
    }
    index.count = static_cast<int>(all.row.size());
    index.representative = index_vector<const int*>(1, std::max(1, index.count));
    for (int d = 1; d <= index.count; ++d) index.representative[d] = all.row[static_cast<std::size_t>(d) - 1];

    team.run_blocks(f_count, per_block, [&](int begin, int end, int) {
        const std::vector<int>& id = distinct[static_cast<std::size_t>(begin / per_block)].id;
        for (int f = begin + 1; f <= end; ++f) {
            const ranged_view<int> ids = index.child_id[f];
            for (int r = 1; r <= 4; ++r) ids[r] = id[static_cast<std::size_t>(ids[r])];
            const int* first_child[4] = {child_row(h, f, 1, 1), child_row(h, f, 1, 2), child_row(h, f, 1, 3),
                                         child_row(h, f, 1, 4)};
            for (int c = 2; c <= store.child_count[f]; ++c)
                for (int r = 1; r <= 4; ++r) {
                    const int* row = child_row(h, f, c, r);
                    int s = 1;
                    while (s < 4 && first_child[s - 1] != row) ++s;
                    ids[4 * (c - 1) + r] = ids[s];
                }
        }
    });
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
// only one marker's numbers are held at a time by each thread; the second a
// word of markers at a time, so that every word is written by one thread.
bit_planes make_bit_planes(const haplotype_index& index, int marker_count, work_team& team) {
    const int d_count = index.count;
    struct renumbering {
        int_vector order, code;
        int largest = 0;
    };
    auto space = make_worker_spaces<renumbering>(&team);
    for (auto& s : space) s.value = {int_vector(1, d_count), int_vector(1, d_count), 0};
    for_each_item(&team, 1, marker_count, 8, [&](int t, int worker) {
        renumbering& s = space[static_cast<std::size_t>(worker)].value;
        s.largest = std::max(s.largest, renumber_marker(index, t, s.order, s.code));
    });
    int largest = 0;
    for (const auto& s : space) largest = std::max(largest, s.value.largest);
    bit_planes p;
    p.plane_count = std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(largest))));
    p.word_count = (marker_count + word_bits - 1) / word_bits;
    p.haplotype_count = d_count;
    p.bits = index_vector<word>(1, p.word_count * p.plane_count * d_count);
    word* bits = p.bits.data();
    for_each_item(&team, 0, p.word_count - 1, 1, [&](int w, int worker) {
        renumbering& s = space[static_cast<std::size_t>(worker)].value;
        for (int t = w * word_bits + 1; t <= std::min(marker_count, (w + 1) * word_bits); ++t) {
            renumber_marker(index, t, s.order, s.code);
            const word bit = word{1} << ((t - 1) % word_bits);
            for (int b = 0; b < p.plane_count; ++b) {
                word* column = bits + (static_cast<std::size_t>(w) * p.plane_count + b) * d_count;
                for (int d = 1; d <= d_count; ++d)
                    if ((s.code[d] >> b) & 1) column[d - 1] |= bit;
            }
        }
    });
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
// them, one row of `stride` per member, then the fold over families. Fewer
// than 64 markers and at most 8 planes.
void sum_block(const bit_planes& p, const comparison_sets& sets, const length_tables& t, int marker_count,
               int first, int width, int stride, dvector& lengths, const int_vector& row_offset, double* shared) {
    double* block = lengths.data();
    for (int s = 1; s <= sets.member_count; ++s) {
        double* row = block + static_cast<std::size_t>(s - 1) * stride;
        const int v = sets.member_column[s];
        if (p.plane_count == 1)
            one_word_lengths<1>(p, first, width, v, t, marker_count, row);
        else if (p.plane_count == 2)
            one_word_lengths<2>(p, first, width, v, t, marker_count, row);
        else
            one_word_lengths<0>(p, first, width, v, t, marker_count, row);
        for (int n = width; n < stride; ++n) row[n] = 0;
    }
    // `shared` has room for whole tiles past the last haplotype.
    fold_families(block, row_offset.data(), sets.member_of.size() / 4, width, shared + first);
}

// share[j][c] for every child from sum(j, c, r), as score_families_from reads
// them.
template <class Sum>
void fill_child_sums(const family_store& store, const Sum& sum, child_sharing_sums& share) {
    for (int j = 1; j <= store.family_count; ++j)
        for (int c = 1; c <= store.child_count[j]; ++c) {
            share.share_pt[j][c] = sum(j, c, 0);
            share.share_pn[j][c] = sum(j, c, 1);
            share.share_mt[j][c] = sum(j, c, 2);
            share.share_mn[j][c] = sum(j, c, 3);
        }
}

// One thread's space for the one-word path.
struct marker_scratch {
    length_tables tables;
    dvector lengths;  // [1..members x stride]
};

// ---- 64 markers and more: every haplotype against every member over a chunk
// of consecutive test positions at once.
//
// For a pair, the run ends around every test position of a chunk come from
// one window of bits (the markers from the chunk's smallest split marker to
// one past its largest) and the nearest disagreements on either side of it,
// searched once for the chunk instead of once per position. Where the window
// holds no disagreement (pairs that agree over a stretch, as linkage makes
// common) every position shares the same two ends, and the lengths of the
// chunk are formed side by side. The fold then adds the families' partial
// sums for the chunk's positions side by side: each lane is one position's
// fold, in the reference's order.

constexpr int lanes = 16;  // test positions side by side

struct position_chunk {
    int first = 1;           // its first test position
    int count = 0;           // test positions in it; lanes past count repeat the last one
    int kmin = 1, kmax = 1;  // smallest and largest split marker
    bool narrow = true;      // kmax - kmin <= 62: markers kmin..kmax+1 fit one word
    bool regular = false;    // lanes whose split markers are kmin, kmin + 1, ..., kmin + 15
    double x[lanes];         // the test positions
    int k[lanes];            // their split markers
};

// Chunks of the test positions. A last chunk of fewer than 16 whose split
// markers run on one by one is made regular with lanes for markers past M,
// whose results are never read (`position` must then reach M + 16, see
// padded_positions); any other is filled with copies of its last position.
index_vector<position_chunk> make_position_chunks(real_row position, int marker_count) {
    const int count = (marker_count + lanes - 1) / lanes;
    index_vector<position_chunk> chunks(1, count);
    for (int c = 1; c <= count; ++c) {
        position_chunk& chunk = chunks[c];
        chunk.first = (c - 1) * lanes + 1;
        chunk.count = std::min(lanes, marker_count - chunk.first + 1);
        for (int n = 0; n < chunk.count; ++n) {
            chunk.x[n] = position[chunk.first + n];
            chunk.k[n] = find_split_marker(chunk.x[n], position, marker_count);
        }
        chunk.regular = true;
        for (int n = 1; n < chunk.count; ++n) chunk.regular = chunk.regular && chunk.k[n] == chunk.k[0] + n;
        for (int n = chunk.count; n < lanes; ++n) {
            chunk.x[n] = chunk.x[chunk.count - 1];
            chunk.k[n] = chunk.regular ? chunk.k[0] + n : chunk.k[chunk.count - 1];
        }
        chunk.kmin = *std::min_element(chunk.k, chunk.k + lanes);
        chunk.kmax = *std::max_element(chunk.k, chunk.k + lanes);
        chunk.narrow = chunk.kmax - chunk.kmin <= word_bits - 2;
    }
    return chunks;
}

// position[1..M], then copies of position[M] up to M + lanes + 1, for the
// lanes of a last regular chunk.
dvector padded_positions(real_row position, int marker_count) {
    dvector padded(1, marker_count + lanes + 1);
    for (int i = 1; i <= marker_count + lanes + 1; ++i) padded[i] = position[std::min(i, marker_count)];
    return padded;
}

// A regular chunk's window holds markers kmin .. kmin + 16 in bits 0..16.
// Around lane n (split marker kmin + n) the left end is the highest window
// bit at or below n, which for lanes 0..7 lies in byte 0 and for lanes 8..15
// in byte 1 when there is one; the right end is the lowest bit above n, in
// bits 1..8 for lanes 0..7 (or beyond) and bits 9..16 for lanes 8..15. So
// each side of each lane is a table entry indexed by one byte of the window,
// the tables' own subtraction (0 where the run ends at the position's own
// marker), or NaN where the end lies beyond that byte and comes from the
// next byte or from the nearest disagreement outside the window.
struct chunk_tables {
    double left_low[256][8];    // lanes 0..7 by bits 0..7
    double left_high[256][8];   // lanes 8..15 by bits 8..15
    double right_low[256][8];   // lanes 0..7 by bits 1..8
    double right_high[256][8];  // lanes 8..15 by bits 9..16
};

void fill_chunk_tables(const position_chunk& chunk, const double* position, chunk_tables& t) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const int kmin = chunk.kmin;
    for (int byte = 0; byte < 256; ++byte)
        for (int n = 0; n < 8; ++n) {
            // Left: window bit `last` (relative) at or below the lane.
            const auto left = [&](int lane, unsigned bits, int base) {
                const unsigned through = bits & ((2u << (lane - base)) - 1);
                if (through == 0) return none;
                const int last = base + 31 - __builtin_clz(through);
                return last == lane ? 0.0 : chunk.x[lane] - position[kmin + last + 1];
            };
            // Right: window bit `next` (relative) above the lane; `bits` start at base.
            const auto right = [&](int lane, unsigned bits, int base) {
                const unsigned beyond = bits >> (lane + 1 - base);
                if (beyond == 0) return none;
                const int next = lane + 1 + __builtin_ctz(beyond);
                return next == lane + 1 ? 0.0 : position[kmin + next - 1] - chunk.x[lane];
            };
            const unsigned b = static_cast<unsigned>(byte);
            t.left_low[byte][n] = left(n, b, 0);
            t.left_high[byte][n] = left(n + 8, b, 8);
            t.right_low[byte][n] = right(n, b, 1);
            t.right_high[byte][n] = right(n + 8, b, 9);
        }
}

// The bit planes as the chunked path reads them, held in registers; planes
// is 1 for markers of two alleles, the common case, which is compiled apart.
struct plane_view {
    const word* bits;
    int planes;
    int words;
    std::size_t haplotypes;  // column length
};

template <int fixed_planes>
struct plane_count {
    static int of(const plane_view& p) { return fixed_planes == 0 ? p.planes : fixed_planes; }
};

// Where haplotypes u and v differ in word w: one bit per marker.
template <int fixed_planes>
inline word pair_word(const plane_view& p, int w, int u, int v) {
    const int planes = plane_count<fixed_planes>::of(p);
    const word* column = p.bits + static_cast<std::size_t>(w) * planes * p.haplotypes;
    word m = 0;
    for (int b = 0; b < planes; ++b, column += p.haplotypes) m |= column[u] ^ column[v];
    return m;
}

// The last marker at or before j where u and v differ; 0 when there is none.
template <int fixed_planes>
inline int last_difference(const plane_view& p, int u, int v, int j) {
    if (j <= 0) return 0;
    int w = (j - 1) / word_bits;
    word m = pair_word<fixed_planes>(p, w, u, v) & ((word{2} << ((j - 1) % word_bits)) - 1);
    while (m == 0) {
        if (--w < 0) return 0;
        m = pair_word<fixed_planes>(p, w, u, v);
    }
    return w * word_bits + (63 ^ __builtin_clzll(m)) + 1;
}

// The first marker at or after j where u and v differ; M + 1 when there is
// none (the bits past marker M never differ).
template <int fixed_planes>
inline int first_difference(const plane_view& p, int u, int v, int j, int marker_count) {
    if (j > marker_count) return marker_count + 1;
    int w = (j - 1) / word_bits;
    word m = pair_word<fixed_planes>(p, w, u, v) & (~word{0} << ((j - 1) % word_bits));
    while (m == 0) {
        if (++w >= p.words) return marker_count + 1;
        m = pair_word<fixed_planes>(p, w, u, v);
    }
    return w * word_bits + __builtin_ctzll(m) + 1;
}

// Bits of markers a .. a + n - 1 (n <= 64) where u and v differ, marker a in
// bit 0.
template <int fixed_planes>
inline word window_differences(const plane_view& p, int u, int v, int a, int n) {
    const int w = (a - 1) / word_bits, offset = (a - 1) % word_bits;
    word m = pair_word<fixed_planes>(p, w, u, v) >> offset;
    if (offset > 0 && w + 1 < p.words) m |= pair_word<fixed_planes>(p, w + 1, u, v) << (word_bits - offset);
    return n < word_bits ? m & ((word{1} << n) - 1) : m;
}

// The stored length of a pair at test position x with split marker k whose
// disagreements are last at `last` (<= k) and first after k at `next`: the
// tables' 0 + (left + right), formed from the same subtractions.
// Branch-free: whether a run ends at k is as good as random.
inline double stored_length(double x, int k, int last, int next, const double* position) {
    const auto zero_unless = [](bool keep, double value) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) & (std::uint64_t{0} - keep));
    };
    const double left = zero_unless(last != k, x - position[last + 1]);
    const double right = zero_unless(next != k + 1, position[next - 1] - x);
    return 0.0 + (left + right);
}

// The stored lengths of haplotype columns u and v at every test position of
// `chunk` into row[0..lanes-1]; `position` is 1-based.
template <class V>
[[gnu::always_inline]] inline void broadcast(V& v, double value) {
    for (int n = 0; n < static_cast<int>(sizeof(V) / sizeof(double)); ++n) v[n] = value;
}

// `tables` are the chunk's when it is regular, else null.
template <class V, int fixed_planes>
[[gnu::always_inline]] inline void chunk_lengths(const plane_view& p, const position_chunk& chunk,
                                                 const chunk_tables* tables, int u, int v, const double* position,
                                                 int marker_count, double* __restrict row) {
    if (!chunk.narrow) {
        for (int n = 0; n < lanes; ++n) {
            const int k = chunk.k[n];
            row[n] = stored_length(chunk.x[n], k, last_difference<fixed_planes>(p, u, v, k),
                                   first_difference<fixed_planes>(p, u, v, k + 1, marker_count), position);
        }
        return;
    }
    const int kmin = chunk.kmin;
    const word window = window_differences<fixed_planes>(p, u, v, kmin, chunk.kmax - kmin + 2);
    const int before = last_difference<fixed_planes>(p, u, v, kmin - 1);
    const int after = first_difference<fixed_planes>(p, u, v, chunk.kmax + 2, marker_count);
    constexpr int width = sizeof(V) / sizeof(double);
    if (window == 0) {
        // Every position: last = before < k, next = after > k + 1.
        V left_end, right_end;
        broadcast(left_end, position[before + 1]);
        broadcast(right_end, position[after - 1]);
#pragma GCC unroll 8
        for (int g = 0; g < lanes / width; ++g) {
            V x;
            std::memcpy(&x, chunk.x + g * width, sizeof x);
            const V length = 0.0 + ((x - left_end) + (right_end - x));
            std::memcpy(row + g * width, &length, sizeof length);
        }
        return;
    }
    if (tables != nullptr) {
        // The ends beyond a byte: for lanes 8..15 the highest bit of byte 0
        // (else `before`), for lanes 0..7 the lowest of bits 9..16 (else
        // `after`).
        const unsigned low = window & 0xff, high = (window >> 8) & 0xff;
        const unsigned right_low = (window >> 1) & 0xff, right_high = (window >> 9) & 0xff;
        const int low_last = low != 0 ? chunk.kmin + 31 - __builtin_clz(low) : before;
        const int high_next = right_high != 0 ? chunk.kmin + 9 + __builtin_ctz(right_high) : after;
        V before_end, low_end, after_end, high_end;
        broadcast(before_end, position[before + 1]);
        broadcast(low_end, position[low_last + 1]);
        broadcast(after_end, position[after - 1]);
        broadcast(high_end, position[high_next - 1]);
#pragma GCC unroll 8
        for (int g = 0; g < lanes / width; ++g) {
            const int n = g * width;  // first lane
            const bool upper = n >= 8;
            V x, left, right;
            std::memcpy(&x, chunk.x + n, sizeof x);
            std::memcpy(&left, upper ? &tables->left_high[high][n - 8] : &tables->left_low[low][n], sizeof left);
            std::memcpy(&right, upper ? &tables->right_high[right_high][n - 8] : &tables->right_low[right_low][n],
                        sizeof right);
            left = left != left ? x - (upper ? low_end : before_end) : left;
            right = right != right ? (upper ? after_end : high_end) - x : right;
            const V length = 0.0 + (left + right);
            std::memcpy(row + n, &length, sizeof length);
        }
        return;
    }
    for (int n = 0; n < lanes; ++n) {
        const int k = chunk.k[n], at = k - kmin;
        const word through_k = window & ((word{2} << at) - 1), beyond_k = window >> (at + 1);
        const int last = through_k != 0 ? kmin + (63 ^ __builtin_clzll(through_k)) : before;
        const int next = beyond_k != 0 ? k + 1 + __builtin_ctzll(beyond_k) : after;
        row[n] = stored_length(chunk.x[n], k, last, next, position);
    }
}

// out[n] = sum over families l in order of (((a + b) + c) + e) for the lanes
// n of a chunk, a..e family l's members' rows in `block`.
template <class V>
[[gnu::always_inline]] inline void fold_lanes(const double* block, const int* offset, int f_count,
                                              double* __restrict out) {
    constexpr int width = sizeof(V) / sizeof(double), groups = lanes / width;
    V sum[groups] = {};
    for (int l = 0; l < f_count; ++l) {
        const double* a = block + offset[4 * l];
        const double* b = block + offset[4 * l + 1];
        const double* c = block + offset[4 * l + 2];
        const double* e = block + offset[4 * l + 3];
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g) {
            V va, vb, vc, ve;
            std::memcpy(&va, a + g * width, sizeof va);
            std::memcpy(&vb, b + g * width, sizeof vb);
            std::memcpy(&vc, c + g * width, sizeof vc);
            std::memcpy(&ve, e + g * width, sizeof ve);
            sum[g] += ((va + vb) + vc) + ve;
        }
    }
    std::memcpy(out, sum, sizeof sum);
}

// What the chunked path reads.
struct chunked_job {
    plane_view planes;
    const comparison_sets* sets;
    const index_vector<position_chunk>* chunks;
    const chunk_tables* tables;  // the chunk in hand's, when it is regular
    const int* row_offset;  // member rows of each family's set within a block of lanes
    const double* position;  // 1-based
    int marker_count;
    matrix* shared;  // [1..D][1..lanes]: share(d) at the chunk's test positions
};

// share(u) at the test positions of chunk c for haplotype columns
// first..last-1, with `block` (members x lanes) as working space.
template <class V, int fixed_planes>
[[gnu::always_inline]] inline void share_by_chunks(const chunked_job& job, int c, int first, int last,
                                                   double* block) {
    const comparison_sets& sets = *job.sets;
    const int f_count = sets.member_of.size() / 4;
    const position_chunk& chunk = (*job.chunks)[c];
    const chunk_tables* tables = chunk.regular ? job.tables : nullptr;
    for (int u = first; u < last; ++u) {
        for (int s = 1; s <= sets.member_count; ++s)
            chunk_lengths<V, fixed_planes>(job.planes, chunk, tables, u, sets.member_column[s], job.position,
                                           job.marker_count, block + static_cast<std::size_t>(s - 1) * lanes);
        fold_lanes<V>(block, job.row_offset, f_count, job.shared->row_data(u + 1));
    }
}

using two_lanes = double __attribute__((vector_size(2 * sizeof(double))));
using four_lanes = double __attribute__((vector_size(4 * sizeof(double))));

void share_by_chunks_portable(const chunked_job& job, int c, int first, int last, double* block) {
    if (job.planes.planes == 1)
        share_by_chunks<two_lanes, 1>(job, c, first, last, block);
    else
        share_by_chunks<two_lanes, 0>(job, c, first, last, block);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void share_by_chunks_wide(const chunked_job& job, int c, int first, int last,
                                                   double* block) {
    if (job.planes.planes == 1)
        share_by_chunks<four_lanes, 1>(job, c, first, last, block);
    else
        share_by_chunks<four_lanes, 0>(job, c, first, last, block);
}
#endif

// The one-word path: share(d) for a block of haplotypes at a test position
// per job, the blocks small enough that every thread has several (a few
// dozen positions are too few to share out evenly), then every position's
// scores from share(d); the last one's per-child sums go to `share`. A
// haplotype's fold is the same whichever block holds it.
void scores_by_marker(const family_store& store, const haplotype_index& index, const bit_planes& planes,
                      const comparison_sets& sets, real_row position, int marker_count, work_team& team,
                      child_sharing_sums& share, family_scores& scores) {
    const int d_count = index.count;
    const int rounded = (d_count + tile - 1) / tile * tile;
    const int blocks_wanted = std::max(1, (8 * team.size() + marker_count - 1) / marker_count);
    const int even = ((d_count + blocks_wanted - 1) / blocks_wanted + tile - 1) / tile * tile;
    const int stride = std::max(
        tile, std::min({rounded, even, block_budget / std::max(1, sets.member_count) / tile * tile}));
    const int blocks = (d_count + stride - 1) / stride;
    int_vector row_offset(1, 4 * store.family_count);  // member rows of each family's set within a block
    for (int n = 1; n <= 4 * store.family_count; ++n) row_offset[n] = sets.member_of[n] * stride;
    // Each thread makes its own scratch space at its first job, so that the
    // threads fill their pages side by side.
    std::vector<marker_scratch> scratch(static_cast<std::size_t>(team.size()));
    matrix shared(1, marker_count, 1, rounded);  // [i][d]: share(d) at test position i

    team.run(marker_count * blocks, [&](int n, int worker) {
        const int i = n / blocks + 1, first = n % blocks * stride;
        marker_scratch& w = scratch[static_cast<std::size_t>(worker)];
        if (w.lengths.size() == 0) w = {make_length_tables(marker_count), dvector(1, sets.member_count * stride)};
        const double x = position[i];
        fill_length_tables(x, find_split_marker(x, position, marker_count), position, marker_count, w.tables);
        sum_block(planes, sets, w.tables, marker_count, first, std::min(stride, d_count - first), stride, w.lengths,
                  row_offset, shared.row_data(i));
    });
    team.run(marker_count, [&](int n, int) {
        const int i = n + 1;
        const double* at = shared.row_data(i) - 1;
        const auto sum = [&](int j, int c, int r) { return at[index.child_id[j][4 * (c - 1) + r + 1]]; };
        score_families_from(store, sum, i, scores);
        if (i == marker_count) fill_child_sums(store, sum, share);
    });
}

// The chunked path, a chunk of test positions at a time: share(u) for every
// haplotype, shared out among the threads, then the chunk's scores.
void scores_by_chunk(const family_store& store, const haplotype_index& index, const bit_planes& planes,
                     const comparison_sets& sets, real_row position, int marker_count, work_team& team,
                     bool four_wide, child_sharing_sums& share, family_scores& scores) {
    const index_vector<position_chunk> chunks = make_position_chunks(position, marker_count);
    index_vector<chunk_tables> tables(1, 1);
    const dvector padded = padded_positions(position, marker_count);
    int_vector row_offset(1, 4 * store.family_count);
    for (int n = 1; n <= 4 * store.family_count; ++n) row_offset[n] = sets.member_of[n] * lanes;
    matrix shared(1, index.count, 1, lanes);
    std::vector<dvector> blocks;
    for (int w = 0; w < team.size(); ++w) blocks.emplace_back(1, sets.member_count * lanes);
    const plane_view view{planes.bits.data(), planes.plane_count, planes.word_count,
                          static_cast<std::size_t>(planes.haplotype_count)};
    const chunked_job job{view, &sets, &chunks, &tables[1], row_offset.data(), padded.data() - 1, marker_count, &shared};
    // A chunk's tables and its block of lengths stay in cache for a run of
    // haplotypes.
    constexpr int haplotypes_per_task = 16;
    const int groups = (index.count + haplotypes_per_task - 1) / haplotypes_per_task;
    const bool wide = four_wide && processor_has_avx2();
    for (int c = 1; c <= chunks.size(); ++c) {
        const position_chunk& chunk = chunks[c];
        if (chunk.regular) fill_chunk_tables(chunk, padded.data() - 1, tables[1]);
        team.run(groups, [&](int task, int worker) {
            const int first = task * haplotypes_per_task, last = std::min(index.count, first + haplotypes_per_task);
            double* block = blocks[static_cast<std::size_t>(worker)].data();
#if defined(__x86_64__)
            if (wide) {
                share_by_chunks_wide(job, c, first, last, block);
                return;
            }
#endif
            share_by_chunks_portable(job, c, first, last, block);
        });
        team.run(chunk.count, [&](int n, int) {
            const int i = chunk.first + n;
            const auto sum = [&](int j, int child, int r) {
                return shared[index.child_id[j][4 * (child - 1) + r + 1]][n + 1];
            };
            score_families_from(store, sum, i, scores);
            if (i == marker_count) fill_child_sums(store, sum, share);
        });
    }
}

}  // namespace

void compute_family_scores_fast(const family_store& store, const transmission_arrays& haplotypes, real_row position,
                                int marker_count, child_sharing_sums& share, family_scores& scores, work_team* team,
                                bool four_wide) {
    work_team alone(1);
    work_team& threads = team != nullptr ? *team : alone;
    const haplotype_index index = index_haplotypes(store, haplotypes, marker_count, threads);
    const bit_planes planes = make_bit_planes(index, marker_count, threads);
    const comparison_sets sets = make_comparison_sets(store, index);
    if (marker_count < word_bits && planes.plane_count <= 8)
        scores_by_marker(store, index, planes, sets, position, marker_count, threads, share, scores);
    else
        scores_by_chunk(store, index, planes, sets, position, marker_count, threads, four_wide, share, scores);
}

}  // namespace hapshare
