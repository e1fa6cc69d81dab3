#include "haplo/haplotype_table_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hapshare {
namespace {

std::string written(const int_matrix& rows, const dvector& frequency, const family_group_lists& groups, int m) {
    std::FILE* file = std::tmpfile();
    write_haplotype_table(file, rows, frequency, groups, m);
    std::rewind(file);
    std::string text;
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
    frequency[7] = 0.123456789;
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
    int_matrix one_row(1, 1, 1, 3);
    dvector one(1, 1);
    one[1] = 1;
    EXPECT_EQ(written(one_row, one, family_group_lists(1), 3),
              "No. of total haplotypes:\n 1\nHaplotype No.        frequency\n           1  0 0 0   1.000000\n"
              "Then following are the family No. and the number of compatable haplotype groups;\n"
              " Next line: the haplotype numbers of father and mother in each compatable group\n");
}

}  // namespace
}  // namespace hapshare
