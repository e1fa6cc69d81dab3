// Compatible groups: the phase the first child fixes, the orientations of the
// ambiguous markers, the thinning by later children and the size guard.
#include "haplo/compatible_groups.h"

#include <gtest/gtest.h>

#include <random>

#include "numeric/coding.h"
#include "numeric/memory_budget.h"

#include "haplo/haplo_test_support.h"

namespace hapshare {
namespace {

using testing::make_run;
using testing::stop_text;

// The groups of family 1 over all markers of a one-segment run, members as
// haplotype codes (marker 1 the least significant digit).
std::vector<compatible_group> groups_of(const std::vector<int>& alleles, const std::vector<std::string>& persons) {
    auto run = make_run(alleles, persons);
    const int m = static_cast<int>(alleles.size());
    order_genotypes(run.store, m);
    const segment_view segment(run.store, {1, 0, m}, run.params.allele_count);
    return make_compatible_groups(segment, enumerate_configurations(segment))[1];
}

TEST(CompatibleGroups, FirstChildFixesThePhase) {
    struct group_case {
        const char* name;
        std::vector<int> alleles;
        std::vector<std::string> persons;
        std::vector<compatible_group> expected;
    };
    const std::vector<group_case> cases = {
        // The child's 0 can only be the mother's: the father passed his 1 (case 3).
        {"one marker, case 3", {2}, {"1 0 0 1", "1 0 0 0", "1 1 0 1"}, {{1, 0, 0, 0}}},
        // Marker 1 ambiguous, parents homozygous at marker 2: one orientation only.
        // Father (0,0)+(1,0) = codes 0 and 1; mother (1,1) = 3, (0,1) = 2.
        {"one ambiguous marker", {2, 2}, {"1 0 0 1 0 0", "1 0 0 1 1 1", "1 1 1 0 0 1"}, {{0, 1, 3, 2}}},
        // Markers 1 and 2 ambiguous, parents homozygous at marker 3: v_1 stays in
        // orientation 0, v_2 takes 0 then 1.
        {"two ambiguous markers, homozygous elsewhere",
         {2, 2, 2},
         {"1 0 0 1 0 1 0 0", "1 0 0 1 0 1 1 1", "1 1 0 1 0 1 0 1"},
         {{0, 3, 7, 4}, {2, 1, 5, 6}}},
        // The father heterozygous at marker 3: all four orientations, v_1 fastest.
        {"two ambiguous markers, father heterozygous elsewhere",
         {2, 2, 2},
         {"1 0 0 1 0 1 0 1", "1 0 0 1 0 1 0 0", "1 1 0 1 0 1 0 0"},
         {{0, 7, 3, 0}, {1, 6, 2, 1}, {2, 5, 1, 2}, {3, 4, 0, 3}}},
        // The same with three alleles at marker 3: codes use radices 2, 2, 3.
        {"two ambiguous markers, three alleles at marker 3",
         {2, 2, 3},
         {"1 0 0 1 0 1 0 2", "1 0 0 1 0 1 0 0", "1 1 0 1 0 1 0 0"},
         {{0, 11, 3, 0}, {1, 10, 2, 1}, {2, 9, 1, 2}, {3, 8, 0, 3}}},
        // An untyped father and a half-typed child: the father's configurations
        // (0,0), (0,1), (1,1) in order, the child's options (0,0), (0,1) within
        // each; (0,1) with father (0,1) is ambiguous and takes orientation 0.
        {"untyped father",
         {2},
         {"1 0 -1 -1", "1 0 0 1", "1 1 -1 0"},
         {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}, {1, 1, 0, 1}}},
        // Father (-1,0) at two markers: configurations (0,0), (0,1) at each; the
        // four combinations come with marker 1's choice fastest.
        {"combinations, marker 1 fastest",
         {2, 2},
         {"1 0 -1 0 -1 0", "1 0 0 0 0 0", "1 1 0 0 0 0"},
         {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}}},
        // An untyped first child: options (0,0), (0,1) at each marker, marker 1
        // fastest; (0,1) means the father passed his 1.
        {"first-child options, marker 1 fastest",
         {2, 2},
         {"1 0 0 1 0 1", "1 0 0 0 0 0", "1 1 -1 -1 -1 -1"},
         {{0, 3, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {3, 0, 0, 0}}},
    };
    for (const group_case& c : cases) EXPECT_EQ(groups_of(c.alleles, c.persons), c.expected) << c.name;
}

TEST(CompatibleGroups, LaterChildrenThinWithRisingTolerance) {
    // Both markers ambiguous for father, mother and child 1: two groups,
    // g1 = father (0,0)/(1,1), mother (1,1)/(0,0) and
    // g2 = father (0,1)/(1,0), mother (1,0)/(0,1).
    const std::vector<std::string> family = {"1 0 0 1 0 1", "1 0 0 1 0 1", "1 1 0 1 0 1"};
    const compatible_group g1{0, 3, 3, 0}, g2{2, 1, 1, 2};
    const std::string fits_g1 = "1 2 0 0 0 0";  // g1 exactly (F1 with M2); g2 only with 2 mismatches
    const std::string fits_g2 = "1 3 1 1 0 0";  // g2 exactly (F2 with M1); g1 only with 2 mismatches
    struct thin_case {
        const char* name;
        std::vector<std::string> later_children;
        std::vector<compatible_group> expected;
    };
    const std::vector<thin_case> cases = {
        {"one child keeps every group", {}, {g1, g2}},
        {"a second child selects exactly", {fits_g1}, {g1}},
        {"no group fits both exactly: tolerance 2 keeps both", {fits_g1, fits_g2}, {g1, g2}},
    };
    for (const thin_case& c : cases) {
        std::vector<std::string> persons = family;
        persons.insert(persons.end(), c.later_children.begin(), c.later_children.end());
        EXPECT_EQ(groups_of({2, 2}, persons), c.expected) << c.name;
    }
}

TEST(CompatibleGroups, RefusesMoreGroupsThanThirtyTwoBitsCount) {
    // 29 ambiguous markers give 2^29 groups per option; untyped parents at a
    // three-allele marker give 9 combinations: 4 already pass 2^31 - 1.
    std::string father = "1 0", mother = "1 0", child = "1 1";
    std::vector<int> alleles;
    for (int j = 1; j <= 29; ++j) {
        alleles.push_back(2);
        father += " 0 1", mother += " 0 1", child += " 0 1";
    }
    alleles.push_back(3);
    father += " -1 -1", mother += " -1 -1", child += " 0 0";
    EXPECT_EQ(stop_text([&] { groups_of(alleles, {father, mother, child}); }),
              "segment 1 (markers 1-30), family 1 (pedigree line 2): more than 2147483647 candidate haplotype groups; "
              "use a smaller segment_length\n");
}

// The capacity counted marker by marker equals the sum of 2^A over every
// combination and first-child option, listed one by one as the groups are.
TEST(CompatibleGroups, CapacityCountedByMarkerMatchesTheListing) {
    std::mt19937 random(12);
    for (int trial = 0; trial < 300; ++trial) {
        const int markers = 1 + static_cast<int>(random() % 3);
        std::vector<int> alleles;
        for (int j = 0; j < markers; ++j) alleles.push_back(2 + static_cast<int>(random() % 3));
        const auto allele = [&](int j) { return random() % 4 == 0 ? -1 : static_cast<int>(random() % alleles[j]); };
        std::vector<std::vector<int>> haplotype(4, std::vector<int>(static_cast<std::size_t>(markers)));
        for (auto& h : haplotype)
            for (int j = 0; j < markers; ++j) h[j] = static_cast<int>(random() % alleles[j]);
        std::vector<std::string> persons;
        for (int p = 0; p < 3; ++p) {
            std::string line = "1 ";
            line += std::to_string(p);
            for (int j = 0; j < markers; ++j) {
                const int a = p == 2 ? haplotype[random() % 2][j] : haplotype[2 * p][j];
                const int b = p == 2 ? haplotype[2 + random() % 2][j] : haplotype[2 * p + 1][j];
                for (const int value : {random() % 3 == 0 ? allele(j) : a, random() % 3 == 0 ? allele(j) : b}) {
                    line += ' ';
                    line += std::to_string(value);
                }
            }
            persons.push_back(line);
        }
        auto run = make_run(alleles, persons);
        order_genotypes(run.store, markers);
        const segment_view segment(run.store, {1, 0, markers}, run.params.allele_count);
        std::vector<family_configurations> configurations;
        if (!stop_text([&] { configurations = enumerate_configurations(segment); }).empty()) continue;  // a typing error
        const family_configurations& configs = configurations[1];

        // Straightforward: every combination, every first-child option.
        long long listed = 0;
        std::vector<int> choice(static_cast<std::size_t>(markers), 0);
        for (int x = 0; x < configs.combination_count; ++x) {
            for (int j = 0, rest = x; j < markers; ++j) {
                choice[j] = rest % configs.count(j + 1);
                rest /= configs.count(j + 1);
            }
            std::vector<std::vector<std::pair<int, bool>>> options(static_cast<std::size_t>(markers));
            for (int j = 0; j < markers; ++j) {
                const configuration& c = configs.at(j + 1, choice[j]);
                const int a = segment.child_a(1, 1)[j + 1], b = segment.child_b(1, 1)[j + 1];
                for (int z = 0; z < alleles[j]; ++z)
                    for (int w = z; w < alleles[j]; ++w)
                        if (pair_fits_genotype(z, w, a, b) &&
                            mendelian_consistent(c.father_low, c.father_high, c.mother_low, c.mother_high, z, w))
                            options[j].emplace_back(z, c.father_low != c.father_high && c.mother_low != c.mother_high &&
                                                           z != w && c.father_low == z && c.mother_low == z &&
                                                           c.father_high == w && c.mother_high == w);
            }
            long long option_count = 1;
            for (const auto& o : options) option_count *= static_cast<long long>(o.size());
            for (long long y = 0; y < option_count; ++y) {
                long long groups = 1, rest = y;
                for (const auto& o : options) {
                    if (o[static_cast<std::size_t>(rest % static_cast<long long>(o.size()))].second) groups *= 2;
                    rest /= static_cast<long long>(o.size());
                }
                listed += groups;
            }
        }
        EXPECT_EQ(family_group_capacity(segment, configs, 1), listed) << trial;
        EXPECT_LE(static_cast<long long>(make_compatible_groups(segment, configurations)[1].size()), listed) << trial;
    }
}

// A segment whose groups would not fit in the memory left stops before any
// group is made, naming the family and the size.
TEST(CompatibleGroups, RefusesGroupsBeyondTheMemoryBudget) {
    // Untyped parents and child at two 10-allele markers: 10^8 groups.
    const std::vector<std::string> trio = {"1 0 -1 -1 -1 -1", "1 0 -1 -1 -1 -1", "1 1 -1 -1 -1 -1"};
    set_memory_limit(std::size_t{1} << 30);
    const std::string text = stop_text([&] { groups_of({10, 10}, trio); });
    set_memory_limit(0);
    EXPECT_EQ(text.rfind("segment 1 (markers 1-2), family 1 (pedigree line 2): its phase enumeration would hold "
                         "100000000 candidate haplotype groups (100000000 in the segment), about 4.8 GB of memory, "
                         "more than the ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(" the run has left; use a smaller segment_length\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace hapshare
