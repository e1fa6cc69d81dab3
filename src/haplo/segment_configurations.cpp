#include "haplo/segment_configurations.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

#include "haplo/message_text.h"
#include "numeric/coding.h"
#include "numeric/memory_budget.h"
#include "numeric/run_stop.h"

namespace hapshare {

std::vector<segment_span> cut_segments(int marker_count, int segment_length) {
    const int count = marker_count / segment_length + (marker_count % segment_length == 0 ? 0 : 1);
    std::vector<segment_span> segments;
    for (int s = 1; s <= count; ++s) {
        const int offset = (s - 1) * segment_length;
        const int end = s == count ? marker_count : offset + segment_length;
        segments.push_back({s, offset, end - offset});
    }
    return segments;
}

void order_genotypes(family_store& store, int marker_count, work_team* team) {
    const auto order = [marker_count](ranged_view<int> a, ranged_view<int> b) {
        for (int j = 1; j <= marker_count; ++j)
            if (a[j] > b[j]) std::swap(a[j], b[j]);
    };
    // Each family's persons alone: side by side when there are enough.
    work_team* shared = team_for(team, static_cast<double>(store.family_count) * marker_count, 1e5);
    for_each_item(shared, 1, store.family_count, 64, [&](int m, int) {
        order(store.father_a[m], store.father_b[m]);
        order(store.mother_a[m], store.mother_b[m]);
        for (int c = 1; c <= store.child_count[m]; ++c) order(store.child_a[m][c], store.child_b[m][c]);
    });
}

namespace {

// A decimal number of up to 128 bits, for a count that 64 bits cannot hold.
std::string decimal_text(unsigned __int128 value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace

void check_segment_size(const segment_view& segment) {
    long long product = 1;
    for (int j = 1; j <= segment.marker_count(); ++j) {
        product *= segment.allele_count[j];
        if (product > INT_MAX)
            stop_run(segment.label() + ": the product of its markers' allele counts passes 2147483647, too many "
                                       "haplotypes to number; use a smaller segment_length\n");
    }
    for (int j = 1; j <= segment.marker_count(); ++j) {
        // k <= 2^31 - 1, so k(k+1)/2 fits in 64 bits and its square in 128.
        const long long k = segment.allele_count[j];
        const long long genotypes = k * (k + 1) / 2;
        if (genotypes > 46340)  // 46340^2 <= 2^31 - 1 < 46341^2
            stop_run(message_text("segment %d: marker %d has %lld alleles, too many for the phase enumeration (its ",
                                  segment.number(), segment.span.offset + j, k) +
                     decimal_text(static_cast<unsigned __int128>(genotypes) * static_cast<unsigned __int128>(genotypes)) +
                     " parental genotype pairs pass 2147483647)\n");
    }
}

void enumeration_too_large(const segment_view& segment, int m, const std::string& what, std::size_t bytes) {
    stop_run(segment.label() + ", " + segment.family_label(m) + ": " + what + ", about " + memory_size_text(bytes) +
             " of memory, more than the " + memory_size_text(memory_left()) +
             " the run has left; use a smaller segment_length\n");
}

namespace {

// Candidate alleles of one parent (or of the first child) for a genotype
// (a, b): the first runs over a alone when typed, else over all k alleles;
// the second over b alone when typed, from the first upward when both are
// untyped (each unordered pair once), else over all k alleles.
struct candidate_range {
    int from, to;
};
candidate_range first_candidates(int a, int k) { return a != -1 ? candidate_range{a, a} : candidate_range{0, k - 1}; }
candidate_range second_candidates(int a, int b, int x, int k) {
    if (b != -1) return {b, b};
    if (a == -1) return {x, k - 1};
    return {0, k - 1};
}

bool fits_children(const segment_view& segment, int m, int j, int x, int y, int x2, int y2) {
    for (int c = 1; c <= segment.store.child_count[m]; ++c)
        if (!mendelian_consistent(x, y, x2, y2, segment.child_a(m, c)[j], segment.child_b(m, c)[j])) return false;
    return true;
}

void enumerate_marker(const segment_view& segment, int m, int j, family_configurations& family) {
    const int k = segment.allele_count[j];
    const int fa = segment.father_a(m)[j], fb = segment.father_b(m)[j];
    const int ma = segment.mother_a(m)[j], mb = segment.mother_b(m)[j];
    const candidate_range xs = first_candidates(fa, k);
    for (int x = xs.from; x <= xs.to; ++x) {
        const candidate_range ys = second_candidates(fa, fb, x, k);
        for (int y = ys.from; y <= ys.to; ++y) {
            const candidate_range x2s = first_candidates(ma, k);
            for (int x2 = x2s.from; x2 <= x2s.to; ++x2) {
                const candidate_range y2s = second_candidates(ma, mb, x2, k);
                for (int y2 = y2s.from; y2 <= y2s.to; ++y2) {
                    if (!pair_fits_genotype(x, y, fa, fb) || !pair_fits_genotype(x2, y2, ma, mb)) continue;
                    if (!fits_children(segment, m, j, x, y, x2, y2)) continue;
                    family.list.push_back({std::min(x, y), std::max(x, y), std::min(x2, y2), std::max(x2, y2)});
                }
            }
        }
    }
}

// How many genotypes a parent's candidates make at a marker with k alleles:
// one when typed, k when half-typed, every unordered pair when untyped.
unsigned long long candidate_genotypes(int a, int b, unsigned long long k) {
    if (a != -1 && b != -1) return 1;
    if (a == -1 && b == -1) return k * (k + 1) / 2;
    return k;
}

// The most configurations family m can have over the segment (the fathers'
// candidates times the mothers' at every marker), before any child is tried.
unsigned long long configuration_bound(const segment_view& segment, int m) {
    unsigned long long bound = 0;
    for (int j = 1; j <= segment.marker_count(); ++j) {
        const unsigned long long k = static_cast<unsigned long long>(segment.allele_count[j]);
        bound += candidate_genotypes(segment.father_a(m)[j], segment.father_b(m)[j], k) *
                 candidate_genotypes(segment.mother_a(m)[j], segment.mother_b(m)[j], k);
    }
    return bound;
}

}  // namespace

namespace {

// What family m's configurations may take while they are listed (the list
// may need up to twice its length while it grows), with the bound on their
// number; SIZE_MAX when that passes the budget.
std::size_t configuration_bytes(const segment_view& segment, int m, unsigned long long& bound) {
    bound = configuration_bound(segment, m);
    const std::size_t list_bytes = sizeof(int) * (static_cast<std::size_t>(segment.marker_count()) + 1);
    return bound > memory_budget() / (2 * sizeof(configuration)) ? std::numeric_limits<std::size_t>::max()
                                                                 : 2 * sizeof(configuration) * bound + list_bytes;
}

// What family m's listed configurations hold.
std::size_t listed_bytes(const segment_view& segment, const family_configurations& family) {
    return sizeof(configuration) * family.list.capacity() +
           sizeof(int) * (static_cast<std::size_t>(segment.marker_count()) + 1);
}

// `bound`: configuration_bound's for family m.
void enumerate_family(const segment_view& segment, int m, unsigned long long bound, family_configurations& family) {
    const int ls = segment.marker_count();
    // The bound is the list's length when the parents are typed, the usual
    // case: one allocation, and no copy at the end.
    family.list.reserve(static_cast<std::size_t>(bound));
    family.first.reserve(static_cast<std::size_t>(ls) + 1);
    family.first.assign(1, 0);
    for (int j = 1; j <= ls; ++j) {
        enumerate_marker(segment, m, j, family);
        family.first.push_back(static_cast<int>(family.list.size()));
        if (family.count(j) == 0)
            stop_run(message_text("ii=%d there is a typing error in %dth family %dth marker\n", segment.number(), m,
                                  segment.span.offset + j));
    }
    // The combinations are numbered in 32 bits; refuse a product that
    // would not fit rather than let it wrap.
    long long combinations = 1;
    for (int j = 1; j <= ls; ++j) {
        combinations *= family.count(j);
        if (combinations > INT_MAX)
            stop_run(segment.label() + ", " + segment.family_label(m) +
                     ": the parents' genotypes allow more than 2147483647 phase combinations; use a smaller "
                     "segment_length\n");
    }
    family.combination_count = static_cast<int>(combinations);
    // The list keeps at most twice its length, as its claim allows for.
    if (family.list.capacity() > 2 * family.list.size()) family.list.shrink_to_fit();
}

}  // namespace

std::vector<family_configurations> enumerate_configurations(const segment_view& segment, memory_claim* working,
                                                            work_team* team) {
    const int family_count = segment.family_count();
    std::vector<family_configurations> families(static_cast<std::size_t>(family_count) + 1);
    memory_claim held;
    // When every family's bound fits at once, one claim covers them all (and
    // they may go side by side): no family's claim could fail one after the
    // other either, and each one's typing error is met as it would be. Else
    // each family claims its bound in turn, which meets the very family
    // whose claim fails.
    std::size_t total = 0;
    bool fits = true;
    std::vector<unsigned long long> bound(static_cast<std::size_t>(family_count) + 1, 0);
    for (int m = 1; m <= family_count && fits; ++m) {
        const std::size_t bytes = configuration_bytes(segment, m, bound[static_cast<std::size_t>(m)]);
        fits = bytes <= std::numeric_limits<std::size_t>::max() - total;
        total += fits ? bytes : 0;
    }
    if (fits && held.grow(total)) {
        for_each_item(team, 1, family_count, family_block,
                      [&](int m, int) {
                          const std::size_t f = static_cast<std::size_t>(m);
                          enumerate_family(segment, m, bound[f], families[f]);
                      });
        std::size_t listed = 0;
        for (int m = 1; m <= family_count; ++m) listed += listed_bytes(segment, families[static_cast<std::size_t>(m)]);
        held.shrink(total - listed);
    } else {
        for (int m = 1; m <= family_count; ++m) {
            const std::size_t f = static_cast<std::size_t>(m);
            family_configurations& family = families[f];
            const std::size_t bound_bytes = configuration_bytes(segment, m, bound[f]);
            if (!held.grow(bound_bytes))
                enumeration_too_large(segment, m,
                                      "the parents' genotypes allow up to " + std::to_string(bound[f]) +
                                          " configurations at the segment's markers",
                                      bound_bytes);
            enumerate_family(segment, m, bound[f], family);
            held.shrink(bound_bytes - listed_bytes(segment, family));
        }
    }
    if (working != nullptr) *working = std::move(held);
    return families;
}

}  // namespace hapshare
