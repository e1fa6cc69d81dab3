// The report's layout, and the choice of each family's group and of the
// children's pairings.
#include <gtest/gtest.h>

#include <cstdio>

#include "haplo/haplo_test_support.h"
#include "haplo/haplotype_report.h"
#include "haplo/phase_assignment.h"
#include "haplo/segment_configurations.h"

namespace hapshare {
namespace {

std::string report_text(const final_haplotypes& h, int m) {
    std::FILE* file = std::tmpfile();
    write_haplotype_report(file, h, m);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST(HaplotypeReport, Layout) {
    final_haplotypes h;
    h.rows = int_matrix(1, 7, 1, 2);
    h.frequency = dvector(1, 7);
    for (int i = 1; i <= 7; ++i) h.frequency[i] = 0.0;
    h.rows[7][1] = 0, h.rows[7][2] = 12, h.frequency[7] = 0.123456789;
    h.rows[1][1] = 1, h.rows[1][2] = 3, h.frequency[1] = 0.8765432;
    h.groups = {{}, {{1, 2, 7, 1}}, {{7, 7, 7, 7}, {12, 345, 6789, 1000}}};
    const std::string expected =
        "No. of total haplotypes:\n"
        " 7\n"
        "Haplotype No.      frequency\n"
        "           1  1 3   0.876543\n"
        "           2  0 0   0.000000\n"
        "           3  0 0   0.000000\n"
        "           4  0 0   0.000000\n"
        "           5  0 0   0.000000\n"
        "           6  0 0   0.000000\n"
        "           7  0 12   0.123457\n"
        "Then following are the family No. and the number of compatable haplotype groups;\n"
        " Next line: the haplotype numbers of father and mother in each compatable group\n"
        "1 1\n"
        "   1    2    7    1\n"
        "2 2\n"
        "   7    7    7    7\n"
        "  12  345 6789 1000\n";
    EXPECT_EQ(report_text(h, 2), expected);
}

// Haplotypes over two biallelic markers: 1 = (0,0), 2 = (1,1), 3 = (0,1), 4 = (1,0).
int_matrix four_rows() {
    int_matrix rows(1, 4, 1, 2);
    const int alleles[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 2; ++j) rows[i][j] = alleles[i - 1][j - 1];
    return rows;
}

std::vector<int> person(const family_store& s, int f, int who) {  // who: 0 father, 1 mother, 2.. child
    std::vector<int> out;
    for (int j = 1; j <= 2; ++j) {
        if (who == 0) out.push_back(s.father_a[f][j]), out.push_back(s.father_b[f][j]);
        else if (who == 1) out.push_back(s.mother_a[f][j]), out.push_back(s.mother_b[f][j]);
        else out.push_back(s.child_a[f][who - 1][j]), out.push_back(s.child_b[f][who - 1][j]);
    }
    return out;
}

TEST(PhaseAssignment, HeaviestGroupThenFirstFittingPairing) {
    // Family 1: two groups of equal weight; the earlier is taken: father
    // (0,0)/(1,1), mother (0,0)/(0,1). Family 2: every weight is 0 (haplotype 4
    // has frequency 0), so its first group: father (0,1)/(1,0), mother
    // (1,0)/(0,1).
    auto run = testing::make_run({2, 2}, {"1 0 0 1 0 1", "1 0 0 0 0 1", "1 1 0 1 0 1", "1 1 1 1 1 1",
                                          "1 1 -1 -1 1 -1", "2 0 0 1 0 1", "2 0 0 1 0 1", "2 1 0 1 1 0"});
    order_genotypes(run.store, 2);
    std::vector<double> frequency = {0.4, 0.2, 0.2, 0.0};
    const family_group_lists groups = {{}, {{1, 2, 1, 3}, {1, 2, 3, 1}}, {{3, 4, 4, 3}, {4, 4, 4, 4}}};
    assign_phases(four_rows(), ranged_view<const double>(frequency.data(), 1, 4), groups, run.store, 2);
    const family_store& s = run.store;
    struct person_case {
        const char* name;
        int family, who;
        std::vector<int> expected;  // (a, b) at marker 1, then at marker 2
    };
    const std::vector<person_case> cases = {
        {"family 1 father", 1, 0, {0, 1, 0, 1}},
        {"family 1 mother", 1, 1, {0, 0, 0, 1}},
        // (0,1),(0,1): exact only with father_b and mother_a (pairing 3).
        {"exact fit", 1, 2, {1, 0, 1, 0}},
        // (1,1),(1,1): mismatches 4, 3, 2, 1 for the four pairings: settled at
        // tolerance 1 by father_b with mother_b.
        {"one mismatch", 1, 3, {1, 0, 1, 1}},
        // (-1,-1),(-1,1): father_a with mother_a misses the typed 1; father_a
        // with mother_b fits, and the untyped alleles take its alleles.
        {"untyped alleles", 1, 4, {0, 0, 0, 1}},
        {"family 2 father", 2, 0, {0, 1, 1, 0}},
        {"family 2 mother", 2, 1, {1, 0, 0, 1}},
        // (0,1),(0,1) fits pairings 1 and 4 exactly: the first.
        {"two exact fits", 2, 2, {0, 1, 1, 0}},
    };
    for (const person_case& c : cases) EXPECT_EQ(person(s, c.family, c.who), c.expected) << c.name;
}

}  // namespace
}  // namespace hapshare
