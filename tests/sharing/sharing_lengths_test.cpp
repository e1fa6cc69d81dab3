/*
 * Checks the family scores from the bottom up: first the marker at which a position splits the
 * map, then the length two haplotypes share on either side of it, then the scores built on those
 * lengths. The score tests go through scores_of, which runs the whole chain from store to
 * transmissions to scores. Hand-computed families fix the values, while random families check how
 * a score reacts when a parent's haplotypes are equal or exchanged. Comparisons are exact
 * throughout, so the positions and traits are chosen to make the sums exact in binary.
 */
#include "sharing/sharing_lengths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sharing_fixture.h"

namespace hapshare {
namespace {

using testing::child_spec;
using testing::family_spec;
using testing::make_store;

dvector positions(const std::vector<double>& values) {
    dvector p(1, static_cast<int>(values.size()));
    for (int i = 1; i <= p.size(); ++i) p[i] = values[static_cast<std::size_t>(i - 1)];
    return p;
}

int_vector alleles(const std::string& text) {
    int_vector a(1, static_cast<int>(text.size()));
    for (int t = 1; t <= a.size(); ++t) a[t] = text[static_cast<std::size_t>(t - 1)] - '0';
    return a;
}

TEST(SplitMarker, FirstMarkerOfEachPosition) {
    // The split is the first marker at or to the right of x. For x = 0.5 that is marker 2, and for
    // x = 1 it is marker 2 as well, not 3 or 4, which share the position. For x = 3 no marker
    // qualifies and the result is 1.
    const dvector p = positions({0, 1, 1, 1, 2.5});
    const std::vector<std::pair<double, int>> cases = {
        {0, 1}, {1, 2}, {2.5, 5},  // the markers' own positions; markers 2..4 all split at 2
        {0.5, 2}, {2, 5},          // between markers: the next marker
        {-1, 1}, {3, 1},           // before the first marker; beyond the last stays 1
    };
    for (const auto& [x, k] : cases) EXPECT_EQ(find_split_marker(x, p, 5), k) << "x = " << x;
}

TEST(MeasureSharing, LeftAndRightRuns) {
    struct row {
        const char* name;
        std::vector<double> position;
        int marker;  // test position: that marker's position
        std::string a, b;
        double left, right;
    };
    // Multiples of one half have exact doubles, so differences such as 1.5 - 0.5 carry no rounding
    // and can be compared with EXPECT_EQ.
    const std::vector<double> even = {0, 0.5, 1.5, 2, 4};
    // The left length runs from x to the last agreeing marker going down from k, the right length
    // from x to the last agreeing marker going up from k + 1. With k = 3 and a difference at
    // marker 1 only, the left run ends at marker 2, 1.5 - 0.5 = 1, and the right run reaches
    // marker 5, 4 - 1.5 = 2.5. The two sides are independent: a difference at k empties the left
    // run and leaves the right one alone.
    const std::vector<row> rows = {
        {"identical, first marker", even, 1, "01101", "01101", 0, 4},
        {"identical, middle: whole map", even, 3, "01101", "01101", 1.5, 2.5},
        {"identical, last marker", even, 5, "01101", "01101", 4, 0},
        {"differ at k, agree k+1, differ k+2", even, 3, "00000", "10101", 0, 0.5},
        {"agree through k, differ at k+1", even, 3, "00000", "00010", 1.5, 0},
        {"left run stops before marker 1", even, 3, "00000", "10000", 1.0, 2.5},
        {"agree only at k", even, 3, "00000", "11011", 0, 0},
        {"differ only at k: right run still counts", even, 3, "00000", "00100", 0, 2.5},
        {"differ at the first marker only", even, 1, "10000", "00000", 0, 4},
        // Markers 2..4 share position 1 and split at marker 2: markers 3 and 4
        // are on the right side, at distance 0.
        {"repeated positions, identical", {0, 1, 1, 1, 2.5}, 3, "00000", "00000", 1, 1.5},
        {"repeated positions, differ at marker 3", {0, 1, 1, 1, 2.5}, 3, "00000", "00100", 1, 0},
        {"repeated positions, differ at marker 2", {0, 1, 1, 1, 2.5}, 4, "00000", "01000", 0, 1.5},
    };
    for (const row& r : rows) {
        const dvector p = positions(r.position);
        const int m = p.size();
        const double x = p[r.marker];
        // Where positions repeat, k can be lower than r.marker: test marker 4 at position 1 still
        // splits at marker 2.
        const int k = find_split_marker(x, p, m);
        const int_vector a = alleles(r.a), b = alleles(r.b);
        // Sharing is symmetric, so exchanging the two haplotypes must give the same lengths.
        for (const bool reversed : {false, true}) {
            const sharing_lengths s = reversed ? measure_sharing(b, a, x, k, p, m) : measure_sharing(a, b, x, k, p, m);
            EXPECT_EQ(s.left, r.left) << r.name << (reversed ? " (b, a)" : "");
            EXPECT_EQ(s.right, r.right) << r.name << (reversed ? " (b, a)" : "");
        }
    }
}

struct scored {
    family_scores scores;
    int marker_count;
};

// The order matters: find_transmissions fills h, which compute_family_scores then reads. A child
// that carries no valid pair of parental haplotypes ends the run in the first of these, so the
// families passed in must be consistent.
scored scores_of(const family_store& store, const std::vector<double>& position) {
    const dvector p = positions(position);
    const int m = p.size();
    transmission_arrays h = make_transmission_arrays(store.family_count, store.max_children, m);
    find_transmissions(store, m, "ped.txt", h);
    child_sharing_sums share = make_child_sharing_sums(store.family_count, store.max_children);
    family_scores scores = make_family_scores(m, store.family_count);
    compute_family_scores(store, h, p, m, share, scores);
    // Without the move the local arrays would be copied into the returned struct.
    return {std::move(scores), m};
}

// Two families over markers at 0, 1 and 3, hand-computed. One parent of each
// family carries two different haplotypes, the other two equal ones, so the
// latter's score is 0 at every marker.
TEST(FamilyScores, HandComputedExample) {
    struct row {
        const char* name;
        std::vector<family_spec> families;
        bool father_carries;
        std::vector<std::vector<double>> want;  // [family][marker]
    };
    // At marker 1 in the first row, the father of family 1 transmits 000 and keeps 111. Summed
    // over all eight parental haplotypes, 000 shares 3 with itself, 3 with each of the mother's
    // two and 1 with 001, which makes 10. 111 shares 3 with itself, 3 with 011 and 1 with each
    // 110, which makes 8. The trait is 2, so the score is (10 - 8) * 2 = 4. The mother rows
    // exchange the parents and expect the same numbers on the maternal side.
    const std::vector<row> rows = {
        {"father, one child each",
         {{"000", "111", "000", "000", {{"000", "000", 2}}}, {"011", "001", "110", "110", {{"001", "110", -1}}}},
         true,
         {{4, 10, 8}, {2, -3, 2}}},
        {"mother, one child each",
         {{"000", "000", "000", "111", {{"000", "000", 2}}}, {"110", "110", "011", "001", {{"110", "001", -1}}}},
         false,
         {{4, 10, 8}, {2, -3, 2}}},
        // Child 2 took the other haplotype: ((10 - 8) * 2 + (8 - 10) * 1) / 2 = 1 at marker 1.
        {"father, two children in family 1",
         {{"000", "111", "000", "000", {{"000", "000", 2}, {"111", "000", 1}}},
          {"011", "001", "110", "110", {{"001", "110", -1}}}},
         true,
         {{1, 2.5, 2}, {2, -3, 2}}},
        {"mother, two children in family 1",
         {{"000", "000", "000", "111", {{"000", "000", 2}, {"000", "111", 1}}},
          {"110", "110", "011", "001", {{"110", "001", -1}}}},
         false,
         {{1, 2.5, 2}, {2, -3, 2}}},
    };
    for (const row& r : rows) {
        const scored s = scores_of(make_store(r.families), {0, 1, 3});
        for (int j = 1; j <= 2; ++j) {
            for (int i = 1; i <= 3; ++i) {
                const double want = r.want[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
                EXPECT_EQ(s.scores.paternal[i][j], r.father_carries ? want : 0) << r.name << " family " << j << " marker " << i;
                EXPECT_EQ(s.scores.maternal[i][j], r.father_carries ? 0 : want) << r.name << " family " << j << " marker " << i;
            }
        }
    }
}

// Random phased families over dyadic positions and traits, so that every sum
// is exact and reordering a comparison set cannot change a bit. A family's four
// parental haplotypes are distinct, so each child's transmission is plain.
std::vector<family_spec> random_families(std::mt19937& gen, int family_count, int marker_count) {
    // Traits are whole quarters from -2 to 2, which doubles hold exactly.
    std::uniform_int_distribution<int> allele(0, 1), children(1, 3), quarter(-8, 8), coin(0, 1);
    const auto haplotype = [&] {
        std::string h;
        for (int t = 0; t < marker_count; ++t) h += static_cast<char>('0' + allele(gen));
        return h;
    };
    std::vector<family_spec> families;
    for (int f = 0; f < family_count; ++f) {
        family_spec family;
        // Redraws until all six pairs differ. That takes at least two markers: with one there are
        // only two different strings and the loop would never end.
        do {
            family = {haplotype(), haplotype(), haplotype(), haplotype(), {}};
        } while (family.father_a == family.father_b || family.father_a == family.mother_a ||
                 family.father_a == family.mother_b || family.father_b == family.mother_a ||
                 family.father_b == family.mother_b || family.mother_a == family.mother_b);
        for (int c = children(gen); c > 0; --c) {
            const std::string& paternal = coin(gen) ? family.father_a : family.father_b;
            const std::string& maternal = coin(gen) ? family.mother_a : family.mother_b;
            family.children.push_back({paternal, maternal, quarter(gen) / 4.0});
        }
        families.push_back(family);
    }
    return families;
}

// Six positions, matching the six markers that the tests below ask for. The repeated 0.25 brings a
// tied position into the random cases too.
const std::vector<double> dyadic_positions = {0, 0.25, 0.25, 1.5, 2.75, 3};

TEST(FamilyScores, FatherWithIdenticalHaplotypesScoresZero) {
    std::mt19937 gen(7);
    std::vector<family_spec> families = random_families(gen, 4, 6);
    families[2].father_b = families[2].father_a;
    // The children may have carried the father's old second haplotype, which no longer exists, and
    // find_transmissions would stop on them.
    for (child_spec& child : families[2].children) child.child_a = families[2].father_a;
    const scored s = scores_of(make_store(families), dyadic_positions);
    // Guards against an empty success: if every score of family 3 were 0, the paternal check would
    // prove nothing about equal haplotypes.
    bool maternal_nonzero = false;
    for (int i = 1; i <= s.marker_count; ++i) {
        EXPECT_EQ(s.scores.paternal[i][3], 0) << "marker " << i;
        maternal_nonzero = maternal_nonzero || s.scores.maternal[i][3] != 0;
    }
    EXPECT_TRUE(maternal_nonzero) << "the fixture should give the mother a score";
}

// The premise of the permutation test: exchanging one parent's transmitted and
// non-transmitted haplotype in all of a family's children negates that
// parent's score and changes no other score.
TEST(FamilyScores, ExchangingOneParentsTransmissionNegatesOnlyItsScore) {
    std::mt19937 gen(2024);
    for (int trial = 0; trial < 20; ++trial) {
        const std::vector<family_spec> families = random_families(gen, 4, 6);
        const scored before = scores_of(make_store(families), dyadic_positions);
        for (int j = 1; j <= 4; ++j) {
            for (const bool father : {true, false}) {
                // Each exchange starts from a new copy, so exactly one parent of one family
                // differs from the families scored in before.
                std::vector<family_spec> exchanged = families;
                family_spec& family = exchanged[static_cast<std::size_t>(j - 1)];
                // As the parental haplotypes are distinct, comparing with the first one tells
                // which was transmitted. The parents themselves stay as they are, so the set of
                // haplotypes compared against is unchanged.
                for (child_spec& child : family.children) {
                    if (father)
                        child.child_a = child.child_a == family.father_a ? family.father_b : family.father_a;
                    else
                        child.child_b = child.child_b == family.mother_a ? family.mother_b : family.mother_a;
                }
                const scored after = scores_of(make_store(exchanged), dyadic_positions);
                for (int i = 1; i <= before.marker_count; ++i) {
                    for (int l = 1; l <= 4; ++l) {
                        const double p = before.scores.paternal[i][l], m = before.scores.maternal[i][l];
                        // A score of 0 passes as well, since -0.0 and 0.0 compare equal.
                        EXPECT_EQ(after.scores.paternal[i][l], l == j && father ? -p : p)
                            << "trial " << trial << " family " << j << " marker " << i << " score of " << l;
                        EXPECT_EQ(after.scores.maternal[i][l], l == j && !father ? -m : m)
                            << "trial " << trial << " family " << j << " marker " << i << " score of " << l;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace hapshare
