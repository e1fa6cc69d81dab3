// The Mendelian check of one family at one marker: whether some genotypes of
// the parents fit every child, and which genotypes are set untyped when none
// do. Alleles are numbers; -1 is untyped.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "driver/family_store.h"
#include "haplo/segment_configurations.h"
#include "numeric/run_stop.h"
#include "prepare/mendel_check.h"

namespace hapshare::prepare {
namespace {

std::vector<allele_pair> family(std::initializer_list<allele_pair> members) { return members; }

// The members to set untyped, as letters: "fm1" for father, mother and child 1.
std::string offending_text(const std::vector<allele_pair>& members) {
    const std::vector<char> untype = offending_members(members);
    std::string t;
    for (std::size_t i = 0; i < untype.size(); ++i)
        if (untype[i]) t += i == 0 ? "f" : i == 1 ? "m" : std::to_string(i - 1);
    return t;
}

// A = 0, B = 1, C = 2, D = 3. The trio errors follow PLINK's classes: a
// child with no allele of one parent is set untyped with that parent; one
// that has an allele of each but cannot take one from each (AA x AA -> AB),
// or none of either, with both.
TEST(PrepareMendel, OffendingGenotypesFollowTheKindOfError) {
    const struct {
        std::vector<allele_pair> members;
        std::string offending;
    } cases[] = {
        {family({{0, 1}, {0, 0}, {0, 1}, {0, 0}}), ""},
        {family({{0, 0}, {0, 0}, {0, 1}}), "fm1"},             // AA x AA -> AB
        {family({{1, 1}, {0, 1}, {0, 0}}), "f1"},              // BB x AB -> AA: nothing of the father
        {family({{0, 1}, {1, 1}, {0, 0}}), "m1"},              // AB x BB -> AA: nothing of the mother
        {family({{1, 1}, {1, 1}, {0, 0}}), "fm1"},             // BB x BB -> AA: nothing of either
        {family({{1, 1}, {-1, -1}, {0, 0}}), "f1"},            // BB x ?? -> AA
        {family({{-1, -1}, {1, 1}, {0, 0}}), "m1"},            // ?? x BB -> AA
        {family({{0, 0}, {0, 0}, {0, 0}, {1, 1}, {0, 0}}), "fm2"},  // the second child alone is at fault
        {family({{1, 1}, {1, 1}, {-1, 0}}), "fm1"},            // a half-typed child with an allele of neither
        {family({{1, -1}, {0, 0}, {0, 2}}), ""},               // a half-typed father can carry C
        {family({{1, -1}, {0, 0}, {0, 2}, {0, 3}}), "fm12"},  // ... but not C and D: no one child at fault
        {family({{-1, -1}, {-1, -1}, {0, 1}, {2, 3}, {0, 2}}), ""},  // untyped parents AC x BD
        {family({{-1, -1}, {-1, -1}, {0, 1}, {2, 3}, {0, 4}}), "123"},  // five alleles in four slots
        {family({{-1, -1}, {0, 0}, {-1, -1}}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offending_text(c.members), c.offending) << ::testing::PrintToString(c.offending);
        EXPECT_EQ(family_fits(c.members), c.offending.empty());
        // Setting the offending genotypes untyped always leaves a family that fits.
        std::vector<allele_pair> after = c.members;
        const std::vector<char> untype = offending_members(c.members);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (untype[i]) after[i] = {};
        EXPECT_TRUE(family_fits(after));
    }
}

// On random small families: the verdict does not depend on the order of the
// children, on the numbering of the alleles or on the order of a genotype's
// two alleles.
TEST(PrepareMendel, VerdictIsAFunctionOfTheGenotypesAlone) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int alleles = 2 + static_cast<int>(random() % 3);
        std::vector<allele_pair> members(2 + 1 + random() % 4);
        for (allele_pair& p : members) {
            p.a = static_cast<int>(random() % (alleles + 1)) - 1;
            p.b = static_cast<int>(random() % (alleles + 1)) - 1;
        }
        const std::vector<char> untype = offending_members(members);

        std::vector<int> relabel(alleles);
        for (int a = 0; a < alleles; ++a) relabel[a] = a;
        std::shuffle(relabel.begin(), relabel.end(), random);
        std::vector<std::size_t> order(members.size() - 2);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i + 2;
        std::shuffle(order.begin(), order.end(), random);
        const auto spelled = [&](allele_pair p) {
            allele_pair q{p.a < 0 ? -1 : relabel[p.a], p.b < 0 ? -1 : relabel[p.b]};
            if (random() % 2) std::swap(q.a, q.b);
            return q;
        };
        std::vector<allele_pair> other = {spelled(members[0]), spelled(members[1])};
        for (std::size_t i : order) other.push_back(spelled(members[i]));
        const std::vector<char> other_untype = offending_members(other);
        ASSERT_EQ(other_untype[0], untype[0]);
        ASSERT_EQ(other_untype[1], untype[1]);
        for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(other_untype[k + 2], untype[order[k]]);
    }
}

// Whether hapshare's reconstruction accepts the family at a one-marker map
// of `alleles` alleles: it stops with its typing-error message otherwise.
bool reconstruction_accepts(const std::vector<allele_pair>& members, int alleles) {
    family_store store;
    store.family_count = 1;
    store.max_children = static_cast<int>(members.size()) - 2;
    store.child_count = int_vector(1, 1);
    store.child_count[1] = store.max_children;
    store.first_line = int_vector(1, 1);
    store.first_line[1] = 2;
    allocate_family_arrays(store, 1);
    store.father_a[1][1] = members[0].a;
    store.father_b[1][1] = members[0].b;
    store.mother_a[1][1] = members[1].a;
    store.mother_b[1][1] = members[1].b;
    for (int c = 1; c <= store.max_children; ++c) {
        store.child_a[1][c][1] = members[c + 1].a;
        store.child_b[1][c][1] = members[c + 1].b;
    }
    order_genotypes(store, 1);
    int_vector allele_count(1, 1);
    allele_count[1] = alleles;
    const segment_view segment(store, cut_segments(1, 1)[0], allele_count);
    try {
        enumerate_configurations(segment);
        return true;
    } catch (const run_stop&) {
        return false;
    }
}

// The check is the reconstruction's own: on random families of up to five
// alleles and six children, hapshare-prepare finds an error exactly where
// hapshare would stop, and after the offending genotypes are set untyped
// hapshare accepts the family.
TEST(PrepareMendel, AgreesWithTheReconstruction) {
    std::mt19937 random(11);
    int errors = 0;
    for (int round = 0; round < 4000; ++round) {
        const int alleles = 1 + static_cast<int>(random() % 5);
        std::vector<allele_pair> members(2 + 1 + random() % 6);
        for (allele_pair& p : members) {
            p.a = static_cast<int>(random() % (alleles + 2)) - 1;  // -1 twice as likely as an allele
            p.b = static_cast<int>(random() % (alleles + 2)) - 1;
            if (p.a == alleles) p.a = -1;
            if (p.b == alleles) p.b = -1;
        }
        const bool fits = family_fits(members);
        errors += !fits;
        ASSERT_EQ(reconstruction_accepts(members, alleles), fits) << round;
        const std::vector<char> untype = offending_members(members);
        for (std::size_t i = 0; i < members.size(); ++i)
            if (untype[i]) members[i] = {};
        ASSERT_TRUE(reconstruction_accepts(members, alleles)) << round;
    }
    EXPECT_GT(errors, 400);  // both verdicts were tried often
}

}  // namespace
}  // namespace hapshare::prepare
