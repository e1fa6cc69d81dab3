/*
 * Checks the haplotype table's text in two ways: against literal reports for small tables, and
 * against a plain printf rendering for generated ones. The writer's output goes through a real
 * stream and is read back as a string, so the comparisons are byte for byte. The generated tables
 * are written once without a team and once with one, and both texts must equal the same reference.
 */
#include "haplo/haplotype_table_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "io/memory_text.h"
#include "numeric/work_team.h"

namespace hapshare {
namespace {

// The rewind lies between writing and reading because a stream open for update needs a
// repositioning before it changes direction; it also returns to the first byte.
std::string written(const int_matrix& rows, const dvector& frequency, const family_group_lists& groups, int m) {
    std::FILE* file = std::tmpfile();
    write_haplotype_table(file, rows, frequency, groups, m);
    std::rewind(file);
    std::string text;
    // `c` is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// Only the first frequency.hi rows are written; an allele or a member of
// more digits than its field widens it.
TEST(HaplotypeTableWriter, WritesTheReportLayout) {
    int_matrix rows(1, 8, 1, 2);  // zero-filled
    rows[7][2] = 12;
    rows[8][1] = 1;
    dvector frequency(1, 7);
    for (int h = 1; h <= 6; ++h) frequency[h] = 0.1 * h;
    // Six decimals round this to 0.123457.
    frequency[7] = 0.123456789;
    // Families count from 1, so three lists hold families 1 and 2 and index 0 stays empty.
    family_group_lists groups(3);
    groups[1] = {{7, 1, 2, 3}};
    groups[2] = {{1, 1, 1, 1}, {10000, 22, 3, 7}};
    EXPECT_EQ(written(rows, frequency, groups, 2),
              "No. of total haplotypes:\n"
              " 7\n"
              "Haplotype No.      frequency\n"
              "           1  0 0   0.100000\n"
              "           2  0 0   0.200000\n"
              "           3  0 0   0.300000\n"
              "           4  0 0   0.400000\n"
              "           5  0 0   0.500000\n"
              "           6  0 0   0.600000\n"
              "           7  0 12   0.123457\n"
              "Then following are the family No. and the number of compatable haplotype groups;\n"
              " Next line: the haplotype numbers of father and mother in each compatable group\n"
              "1 1\n"
              "   7    1    2    3\n"
              "2 2\n"
              "   1    1    1    1\n"
              "10000   22    3    7\n");
    // The header widens by two blanks per marker: with three markers, 1 + 6 + 1 = 8 blanks stand
    // before "frequency". The only group list is the unused index 0, so the text ends after the
    // paragraph.
    int_matrix one_row(1, 1, 1, 3);
    dvector one(1, 1);
    one[1] = 1;
    EXPECT_EQ(written(one_row, one, family_group_lists(1), 3),
              "No. of total haplotypes:\n 1\nHaplotype No.        frequency\n           1  0 0 0   1.000000\n"
              "Then following are the family No. and the number of compatable haplotype groups;\n"
              " Next line: the haplotype numbers of father and mother in each compatable group\n");
}

// The layout as printf prints it, line by line.
std::string printed_plainly(const int_matrix& rows, const dvector& frequency, const family_group_lists& groups,
                            int m) {
    return printed_text([&](std::FILE* out) {
        std::fprintf(out, "No. of total haplotypes:\n %d\n", frequency.hi());
        std::fputs("Haplotype No. ", out);
        for (int j = 1; j <= m; ++j) std::fputs("  ", out);
        std::fputs(" frequency\n", out);
        for (int h = 1; h <= frequency.hi(); ++h) {
            // Widths are minimums: an allele of 12 takes two columns and pushes the rest of its
            // line right.
            std::fprintf(out, "%12d  ", h);
            for (int j = 1; j <= m; ++j) std::fprintf(out, "%1d ", rows[h][j]);
            std::fprintf(out, "  %f\n", frequency[h]);
        }
        std::fputs("Then following are the family No. and the number of compatable haplotype groups;\n"
                   " Next line: the haplotype numbers of father and mother in each compatable group\n",
                   out);
        for (std::size_t f = 1; f < groups.size(); ++f) {
            std::fprintf(out, "%d %d\n", static_cast<int>(f), static_cast<int>(groups[f].size()));
            for (const compatible_group& g : groups[f])
                std::fprintf(out, "%4d %4d %4d %4d\n", g.father_1, g.father_2, g.mother_1, g.mother_2);
        }
    });
}

// Generated tables, small and large enough for a team to form their lines
// side by side: alleles of one digit and of more, negative ones, members of
// every width, frequencies tiny, ordinary and far outside [0, 1]; the same
// text as printf's, on a team as on the calling thread.
TEST(HaplotypeTableWriter, TheSameTextAsPrintfOnATeam) {
    // The fixed seed repeats the same tables on each run with a given standard library.
    std::mt19937 gen(3);
    work_team team(4);
    for (const int haplotypes : {1, 300, 5000}) {
        // The largest table always has 40 markers, thus 200000 alleles; the others draw 1 to 60.
        const int m = haplotypes >= 5000 ? 40 : 1 + static_cast<int>(gen() % 60);
        int_matrix rows(1, haplotypes, 1, m);
        dvector frequency(1, haplotypes);
        std::uniform_int_distribution<int> percent(0, 99), allele(0, 9), wide(-120, 100000);
        for (int h = 1; h <= haplotypes; ++h) {
            // About 3 alleles in 100 come from the wide range, so a row can mix single digits with
            // signs and up to six digits.
            for (int j = 1; j <= m; ++j) rows[h][j] = percent(gen) < 3 ? wide(gen) : allele(gen);
            const int kind = percent(gen);
            // Kinds 0 to 4 give 0 to 4e300, which %f prints with up to 301 digits before the
            // point; kinds 5 to 9 give at most 9e-9, printed as 0.000000; the rest lie in [0, 1).
            frequency[h] = kind < 5 ? 1e300 * kind : kind < 10 ? 1e-9 * kind : std::uniform_real_distribution<>(0, 1)(gen);
        }
        family_group_lists groups(8 * static_cast<std::size_t>(haplotypes) + 1);
        // Each family gets 0 to 3 groups, so a family line with count 0 and no member lines after
        // it is met too.
        for (std::size_t f = 1; f < groups.size(); ++f)
            for (int g = percent(gen) % 4; g > 0; --g) groups[f].push_back({wide(gen), wide(gen), allele(gen), wide(gen)});
        const std::string plain = printed_plainly(rows, frequency, groups, m);
        EXPECT_EQ(written(rows, frequency, groups, m), plain) << haplotypes;
        EXPECT_EQ(printed_text([&](std::FILE* out) { write_haplotype_table(out, rows, frequency, groups, m, &team); }),
                  plain)
            << haplotypes;
    }
}

}  // namespace
}  // namespace hapshare
