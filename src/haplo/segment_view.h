#pragma once
// One segment of the marker map as the reconstruction's stages see it: the
// family store's genotypes and the allele counts, renumbered so that the
// segment's markers are 1..marker_count. Nothing is copied; the views point
// into the store and the parameters.
#include <algorithm>
#include <string>

#include "driver/family_store.h"
#include "numeric/coding.h"
#include "numeric/index_arrays.h"

namespace hapshare {

// Families a thread takes at a time in the reconstruction's per-family work.
inline constexpr int family_block = 8;

struct segment_span {
    int number = 1;        // s, 1..segment_count
    int offset = 0;        // markers offset+1 .. offset+marker_count of the whole map
    int marker_count = 0;  // Ls
};

inline ranged_view<const int> segment_part(ranged_view<const int> whole, const segment_span& span) {
    return {whole.data() + span.offset, 1, span.marker_count};
}

struct segment_view {
    const family_store& store;
    segment_span span;
    ranged_view<const int> allele_count;  // [1..Ls]

    segment_view(const family_store& s, const segment_span& sp, ranged_view<const int> whole_allele_count)
        : store(s), span(sp), allele_count(segment_part(whole_allele_count, sp)) {}

    int family_count() const { return store.family_count; }
    int marker_count() const { return span.marker_count; }
    int number() const { return span.number; }
    ranged_view<const int> father_a(int f) const { return segment_part(store.father_a[f], span); }
    ranged_view<const int> father_b(int f) const { return segment_part(store.father_b[f], span); }
    ranged_view<const int> mother_a(int f) const { return segment_part(store.mother_a[f], span); }
    ranged_view<const int> mother_b(int f) const { return segment_part(store.mother_b[f], span); }
    ranged_view<const int> child_a(int f, int c) const { return segment_part(store.child_a[f][c], span); }
    ranged_view<const int> child_b(int f, int c) const { return segment_part(store.child_b[f][c], span); }
    // "segment 2 (markers 5-8)", for the messages of the size guards.
    std::string label() const {
        return "segment " + std::to_string(span.number) + " (markers " + std::to_string(span.offset + 1) + "-" +
               std::to_string(span.offset + span.marker_count) + ")";
    }
    // "family 3 (pedigree line 12)"
    std::string family_label(int f) const {
        std::string text = "family " + std::to_string(f);
        if (f <= store.first_line.hi()) text += " (pedigree line " + std::to_string(store.first_line[f]) + ")";
        return text;
    }
};

// A segment's haplotypes decoded once into a table (256 KB at most) that its
// stages read rather than dividing group by group; none when they are more.
inline decoded_codes list_segment_codes(const segment_view& segment) {
    constexpr int alleles_limit = 65536;
    const int ls = segment.marker_count();
    return list_decoded_codes(ls, segment.allele_count, alleles_limit / std::max(ls, 1));
}

}  // namespace hapshare
