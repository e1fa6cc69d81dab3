/*
 * Checks which parental haplotypes are taken as transmitted to a child and which as kept back, for
 * every case, for ties and for children that fit no case. transmissions_of turns one child's four
 * result rows back into strings, and expect_carried compares them one by one under the row's name.
 * The four constants give the parents distinct haplotypes; ties are made by using one of them
 * twice in a family.
 */
#include "sharing/transmission.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "sharing_fixture.h"

namespace hapshare {
namespace {

using testing::child_spec;
using testing::family_spec;
using testing::haplotype_text;
using testing::make_store;

// Distinct parental haplotypes, so every child matches exactly one case.
const std::string fa = "0011", fb = "0101", ma = "1100", mb = "1010";

struct carried {
    std::string pt, pn, mt, mn;
};

carried transmissions_of(const family_store& store, int family, int child) {
    const int m = 4;
    transmission_arrays h = make_transmission_arrays(store.family_count, store.max_children, m);
    find_transmissions(store, m, "ped.txt", h);
    return {haplotype_text(h.paternal_transmitted[family][child], m),
            haplotype_text(h.paternal_nontransmitted[family][child], m),
            haplotype_text(h.maternal_transmitted[family][child], m),
            haplotype_text(h.maternal_nontransmitted[family][child], m)};
}

void expect_carried(const carried& got, const carried& want, const std::string& name) {
    EXPECT_EQ(got.pt, want.pt) << name;
    EXPECT_EQ(got.pn, want.pn) << name;
    EXPECT_EQ(got.mt, want.mt) << name;
    EXPECT_EQ(got.mn, want.mn) << name;
}

TEST(Transmission, CasesAndTieBreaksInBothChildOrientations) {
    struct row {
        const char* name;
        family_spec parents;  // children unused
        std::string paternal, maternal;
        carried want;
    };
    const family_spec distinct{fa, fb, ma, mb, {}};
    // The case picks the father's first or second haplotype, then the mother's: case 2 is father_a
    // with mother_b. With the parents alike, a child of fa and fb fits case 2 as (fa, fb) and case
    // 3 as (fb, fa), and case 2 must win.
    const std::vector<row> rows = {
        {"case 1", distinct, fa, ma, {fa, fb, ma, mb}},
        {"case 2", distinct, fa, mb, {fa, fb, mb, ma}},
        {"case 3", distinct, fb, ma, {fb, fa, ma, mb}},
        {"case 4", distinct, fb, mb, {fb, fa, mb, ma}},
        // Ties: the lowest matching case decides.
        {"identical father, cases 2 and 4", {fa, fa, ma, mb, {}}, fa, mb, {fa, fa, mb, ma}},
        {"parents alike, cases 2 and 3", {fa, fb, fa, fb, {}}, fa, fb, {fa, fb, fb, fa}},
        {"parents crossed, cases 1 and 4", {fa, fb, fb, fa, {}}, fa, fb, {fa, fb, fb, fa}},
    };
    for (const row& r : rows) {
        // The order of the child's two haplotypes must not matter. In the swapped "parents alike"
        // row the child reads fb, fa, which fits case 3 as it stands and case 2 only when turned
        // round. Case 2 is still wanted, so the case number ranks above the orientation.
        for (const bool swapped : {false, true}) {
            family_spec family = r.parents;
            family.children = {swapped ? child_spec{r.maternal, r.paternal, 1.0} : child_spec{r.paternal, r.maternal, 1.0}};
            expect_carried(transmissions_of(make_store({family}), 1, 1), r.want,
                           std::string(r.name) + (swapped ? ", swapped" : ""));
        }
    }
}

TEST(Transmission, SiblingsHoldTheSameFourHaplotypesInTheirOwnOrder) {
    // The children fit cases 1 and 4, so a result kept per family instead of per child would show
    // up here.
    const family_store store = make_store({{fa, fb, ma, mb, {{fa, ma, 1.0}, {fb, mb, 2.0}}}});
    expect_carried(transmissions_of(store, 1, 1), {fa, fb, ma, mb}, "child 1");
    expect_carried(transmissions_of(store, 1, 2), {fb, fa, mb, ma}, "child 2");
}

TEST(Transmission, ChildCarryingNoParentalPairStopsTheRun) {
    struct row {
        const char* name;
        std::string child_a, child_b;
    };
    // Each misses by one allele; the third holds two paternal haplotypes.
    const std::vector<row> rows = {{"paternal off", "0010", ma}, {"maternal off", fa, "1101"}, {"two paternal", fa, fb}};
    for (const row& r : rows) {
        const family_store store = make_store({{fa, fb, ma, mb, {{fa, ma, 1.0}}}, {fa, fb, ma, mb, {{fb, mb, 1.0}, {r.child_a, r.child_b, 1.0}}}});
        transmission_arrays h = make_transmission_arrays(2, 2, 4);
        try {
            find_transmissions(store, 4, "ped.txt", h);
            ADD_FAILURE() << r.name << ": no stop";
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.text,
                      "internal error in the sharing test: child 2 of family 2 (father on line 20 of ped.txt) does not "
                      "carry one of its father's and one of its mother's phased haplotypes\n")
                << r.name;
            EXPECT_EQ(stop.status, 1);
            EXPECT_FALSE(stop.to_stderr);
        }
    }
}

}  // namespace
}  // namespace hapshare
