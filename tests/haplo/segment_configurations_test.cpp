// Segments, genotype order and the parental configurations of a marker.
#include "haplo/segment_configurations.h"

#include <gtest/gtest.h>

#include "haplo/haplo_test_support.h"

namespace hapshare {
namespace {

using testing::make_run;
using testing::stop_text;

// Cutting m markers at length L gives full segments of L and, where m is no multiple of L, one
// shorter last segment: 10 at 4 gives 4, 4 and 2. A length above the marker count gives a single
// segment holding them all.
TEST(Segments, CutIntoEqualPartsWithTheRemainderLast) {
    struct cut_case {
        int markers, length;
        std::vector<std::pair<int, int>> expected;  // offset, marker count
    };
    const std::vector<cut_case> cases = {
        {10, 4, {{0, 4}, {4, 4}, {8, 2}}}, {8, 4, {{0, 4}, {4, 4}}}, {3, 5, {{0, 3}}}, {1, 1, {{0, 1}}},
        {5, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}}};
    for (const cut_case& c : cases) {
        const std::vector<segment_span> spans = cut_segments(c.markers, c.length);
        // An ASSERT, since the loop below indexes the expected list by the spans' positions and
        // would run past its end if there were more spans.
        ASSERT_EQ(spans.size(), c.expected.size()) << c.markers << "/" << c.length;
        for (std::size_t s = 0; s < spans.size(); ++s) {
            // Segment numbers count from 1, while an offset is the number of markers before the
            // segment, so the first has number 1 and offset 0.
            EXPECT_EQ(spans[s].number, static_cast<int>(s) + 1);
            EXPECT_EQ(spans[s].offset, c.expected[s].first);
            EXPECT_EQ(spans[s].marker_count, c.expected[s].second);
        }
    }
}

// An untyped allele, -1, sorts below every typed one: the father's (3, -1) becomes (-1, 3), just
// as the child's (2, 0) becomes (0, 2). Equal alleles stay as they are.
TEST(Segments, GenotypesAreOrderedSmallerAlleleFirst) {
    auto run = make_run({4, 4}, {"1 0 3 -1 2 1", "1 0 -1 3 1 1", "1 5 2 0 -1 -1"});
    order_genotypes(run.store, 2);
    const family_store& s = run.store;
    EXPECT_EQ(std::vector<int>({s.father_a[1][1], s.father_b[1][1], s.father_a[1][2], s.father_b[1][2]}),
              std::vector<int>({-1, 3, 1, 2}));
    EXPECT_EQ(std::vector<int>({s.mother_a[1][1], s.mother_b[1][1]}), std::vector<int>({-1, 3}));
    EXPECT_EQ(std::vector<int>({s.child_a[1][1][1], s.child_b[1][1][1], s.child_a[1][1][2], s.child_b[1][1][2]}),
              std::vector<int>({0, 2, -1, -1}));
}

// Family f's configurations at marker j of the segment, in the order they were enumerated, so
// comparing the lists checks the order too. Markers count from 1, configurations from 0.
std::vector<std::vector<int>> listed(const family_configurations& f, int j) {
    std::vector<std::vector<int>> out;
    for (int x = 0; x < f.count(j); ++x) {
        const configuration& c = f.at(j, x);
        out.push_back({c.father_low, c.father_high, c.mother_low, c.mother_high});
    }
    return out;
}

TEST(Configurations, UntypedParentsTakeEveryPairFatherOutermost) {
    // Marker 1: nobody typed. Marker 2: father (-1, 1), mother (0, 0), child untyped.
    auto run = make_run({2, 2}, {"1 0 -1 -1 -1 1", "1 0 -1 -1 0 0", "1 1 -1 -1 -1 -1"});
    order_genotypes(run.store, 2);
    const segment_view segment(run.store, {1, 0, 2}, run.params.allele_count);
    const auto families = enumerate_configurations(segment);
    // Two alleles give three unordered pairs, (0,0), (0,1) and (1,1), for each parent, hence 3 x 3
    // rows; the mother's pair changes fastest.
    const std::vector<std::vector<int>> all = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 1},
                                               {0, 1, 1, 1}, {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 1, 1, 1}};
    EXPECT_EQ(listed(families[1], 1), all);
    // The father's typed 1 must stay and his untyped allele may be 0 or 1, which leaves two pairs,
    // each written smaller allele first.
    EXPECT_EQ(listed(families[1], 2), (std::vector<std::vector<int>>{{0, 1, 0, 0}, {1, 1, 0, 0}}));
    // The product over the segment's markers: 9 x 2.
    EXPECT_EQ(families[1].combination_count, 18);
}

TEST(Configurations, ChildrenRejectConfigurations) {
    // Father (0, 1), mother untyped, children (1, 1) and (0, 2) at a three-allele marker:
    // the mother needs a 1 and a 2.
    auto run = make_run({3}, {"1 0 0 1", "1 0 -1 -1", "1 1 1 1", "1 2 2 0"});
    order_genotypes(run.store, 1);
    const auto families = enumerate_configurations(segment_view(run.store, {1, 0, 1}, run.params.allele_count));
    // Of the mother's six possible pairs only (1, 2) is left: child (1, 1) takes a 1 from each
    // parent, and the 2 of child (0, 2) can't come from the father.
    EXPECT_EQ(listed(families[1], 1), (std::vector<std::vector<int>>{{0, 1, 1, 2}}));
}

TEST(Configurations, TypingErrorNamesSegmentFamilyAndMapMarker) {
    // Family 2: parents (0, 0) and a child (1, 1) at the second marker of segment 2.
    const std::vector<std::string> persons = {"1 0 0 1 0 1 0 1 0 1", "1 0 0 1 0 1 0 1 0 1", "1 1 0 1 0 1 0 1 0 1",
                                              "2 0 0 1 0 1 0 1 0 0", "2 0 0 1 0 1 0 1 0 0", "2 1 0 1 0 1 0 1 1 1"};
    auto run = make_run({2, 2, 2, 2}, persons);
    order_genotypes(run.store, 4);
    // The segment starts after two markers, so its second marker is reported as map marker 2 + 2 =
    // 4.
    EXPECT_EQ(stop_text([&] { enumerate_configurations(segment_view(run.store, {2, 2, 2}, run.params.allele_count)); }),
              "ii=2 there is a typing error in 2th family 4th marker\n");
    // The same error seen from one segment over all four markers: the segment number changes, the
    // map marker doesn't.
    EXPECT_EQ(stop_text([&] { enumerate_configurations(segment_view(run.store, {1, 0, 4}, run.params.allele_count)); }),
              "ii=1 there is a typing error in 2th family 4th marker\n");
}

// Three separate limits: a family's phase combinations, the product of a segment's allele counts,
// and the parental genotype pairs of a single marker.
TEST(Configurations, SizeGuardsNameTheSegment) {
    // Ten alleles and untyped parents: 55 x 55 configurations per marker, 3025^3
    // combinations over three markers.
    auto run = make_run({10, 10, 10, 50000, 50000, 400},
                        {"1 0 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0", "1 0 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0",
                         "1 1 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0"});
    order_genotypes(run.store, 6);
    const auto view = [&](int number, int offset, int count) {
        return segment_view(run.store, {number, offset, count}, run.params.allele_count);
    };
    EXPECT_EQ(stop_text([&] { enumerate_configurations(view(1, 0, 3)); }),
              "segment 1 (markers 1-3), family 1 (pedigree line 2): the parents' genotypes allow more than 2147483647 "
              "phase combinations; use a smaller segment_length\n");
    // Two markers give 3025^2 = 9150625 combinations, which fit; the empty text means that nothing
    // stopped.
    EXPECT_EQ(stop_text([&] { enumerate_configurations(view(1, 0, 2)); }), "");
    // 50000 x 50000 = 2500000000 passes the limit. Each of these markers alone would also have too
    // many genotype pairs, yet the product is what gets reported.
    EXPECT_EQ(stop_text([&] { check_segment_size(view(2, 3, 2)); }),
              "segment 2 (markers 4-5): the product of its markers' allele counts passes 2147483647, too many "
              "haplotypes to number; use a smaller segment_length\n");
    // 400 alleles give 400 x 401 / 2 = 80200 pairs for a parent, and 80200^2 for both.
    EXPECT_EQ(stop_text([&] { check_segment_size(view(3, 5, 1)); }),
              "segment 3: marker 6 has 400 alleles, too many for the phase enumeration (its 6432040000 parental "
              "genotype pairs pass 2147483647)\n");
    // Passes with a product of 1000, though the enumeration above stops on these same markers:
    // this check looks at allele counts, not at how many genotypes a family leaves open.
    EXPECT_EQ(stop_text([&] { check_segment_size(view(1, 0, 3)); }), "");
}

}  // namespace
}  // namespace hapshare
