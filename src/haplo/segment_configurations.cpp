#include "haplo/segment_configurations.h"

#include <algorithm>
#include <climits>

#include "haplo/message_text.h"
#include "numeric/coding.h"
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

void order_genotypes(family_store& store, int marker_count) {
    const auto order = [marker_count](ranged_view<int> a, ranged_view<int> b) {
        for (int j = 1; j <= marker_count; ++j)
            if (a[j] > b[j]) std::swap(a[j], b[j]);
    };
    for (int m = 1; m <= store.family_count; ++m) {
        order(store.father_a[m], store.father_b[m]);
        order(store.mother_a[m], store.mother_b[m]);
        for (int c = 1; c <= store.child_count[m]; ++c) order(store.child_a[m][c], store.child_b[m][c]);
    }
}

void check_segment_size(const segment_view& segment) {
    long long product = 1;
    for (int j = 1; j <= segment.marker_count(); ++j) {
        product *= segment.allele_count[j];
        if (product > INT_MAX)
            stop_run(segment.label() + ": the product of its markers' allele counts passes 2147483647, too many "
                                       "haplotypes to number; use a smaller segment_length\n");
    }
    for (int j = 1; j <= segment.marker_count(); ++j) {
        const long long k = segment.allele_count[j];
        const long long genotypes = k * (k + 1) / 2;
        if (genotypes * genotypes > INT_MAX)
            stop_run(message_text("segment %d: marker %d has %lld alleles, too many for the phase enumeration (its "
                                  "%lld parental genotype pairs pass 2147483647)\n",
                                  segment.number(), segment.span.offset + j, k, genotypes * genotypes));
    }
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

}  // namespace

std::vector<family_configurations> enumerate_configurations(const segment_view& segment, work_team* team) {
    const int family_count = segment.family_count(), ls = segment.marker_count();
    std::vector<family_configurations> families(static_cast<std::size_t>(family_count) + 1);
    for_each_item(team, 1, family_count, family_block, [&](int m, int) {
        family_configurations& family = families[static_cast<std::size_t>(m)];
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
    });
    return families;
}

}  // namespace hapshare
