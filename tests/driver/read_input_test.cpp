#include "driver/read_input.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace hapshare {
namespace {

using testing::temp_dir;

// Skipped lines may be empty or hold anything; values may carry trailing text.
const char* const parameters_text =
    "\n"
    "\n"
    "  2 runs the test\n"
    "\n"
    "data.txt out.txt and a comment\n"
    "\n"
    "1\n"
    "\n"
    "3\n"
    "\n"
    "100000 50000e1 500000.5 positions in bp\n"
    "\n"
    "2 3 2\n"
    "\n"
    "+100\n"
    "\n"
    "9\n"
    "\n"
    "\n"
    "2\n"
    "\n"
    "0\n"
    "\n"
    "not a number, and not read\n";

TEST(ReadParameters, ReadsEveryValueFromItsLine) {
    temp_dir dir;
    dir.write("parameters", parameters_text);
    run_parameters p;
    read_parameters((dir.path() / "parameters").string(), p);
    EXPECT_EQ(p.analysis_mode, 2);
    EXPECT_EQ(p.data_file, "data.txt");
    EXPECT_EQ(p.output_file, "out.txt");
    EXPECT_EQ(p.trait_mode, 1);
    ASSERT_EQ(p.marker_count, 3);
    EXPECT_EQ(p.position[1], 1.0);
    EXPECT_EQ(p.position[2], 5.0);
    EXPECT_EQ(p.position[3], 500000.5 / 100000);
    EXPECT_EQ(p.allele_count[2], 3);
    EXPECT_EQ(p.replicate_count, 100);
    EXPECT_EQ(p.person_count, 9);
    EXPECT_EQ(p.segment_length, 2);
    EXPECT_EQ(p.merge_switch, 0);
}

TEST(ReadParameters, WindowsLineEndingsAndNoFinalNewline) {
    std::string text = parameters_text;
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Merging on, and the file ends right after the cut-off, without a newline.
    const auto at = crlf.find("0\r\n\r\nnot a number");
    crlf = crlf.substr(0, at) + "1\r\n\r\n0.05";
    temp_dir dir;
    dir.write("parameters", crlf);
    run_parameters p;
    read_parameters((dir.path() / "parameters").string(), p);
    EXPECT_EQ(p.output_file, "out.txt");
    EXPECT_EQ(p.merge_switch, 1);
    EXPECT_EQ(p.rare_cutoff, 0.05);
}

run_parameters two_markers(const std::string& data_file, int persons) {
    run_parameters p;
    p.data_file = data_file;
    p.marker_count = 2;
    p.person_count = persons;
    p.allele_count = int_vector(1, 2);
    p.allele_count[1] = 2;
    p.allele_count[2] = 3;
    return p;
}

TEST(ReadPedigree, FamiliesAreRunsOfEqualIdentifiers) {
    temp_dir dir;
    // 7 7 7 7 | 3 3 3 | 7 7 7: a recurring identifier opens a new family.
    dir.write("ped.txt",
              "header\n"
              "7 1 0 0 nan 0 1 2 2\n"  // a parent's trait is read and ignored
              "7 2 0 0 0 1 1 -1 0\n"
              "7 3 1 2 1.5 1 0 2 -1\n"
              "\n"
              "7 4 1 2 2.5 1 1 0 2\r\n"
              "3 5 0 0 0 0 0 1 1\n"
              "3 6 0 0 0 1 1 0 0\n"
              "3 7 5 6 -4 0 1 0 1\n"
              "7 8 0 0 0 0 0 0 0\n"
              "7 9 0 0 0 0 0 0 0\n"
              "7 10 8 9 3 0 0 0 0");
    family_store s;
    read_pedigree(two_markers((dir.path() / "ped.txt").string(), 10), s);
    ASSERT_EQ(s.family_count, 3);
    EXPECT_EQ(s.child_count[1], 2);
    EXPECT_EQ(s.child_count[2], 1);
    EXPECT_EQ(s.child_count[3], 1);
    EXPECT_EQ(s.max_children, 2);
    EXPECT_EQ(s.mother_a[1][2], -1);  // stored as read, in file order
    EXPECT_EQ(s.mother_b[1][2], 0);
    EXPECT_EQ(s.child_a[1][1][1], 1);
    EXPECT_EQ(s.child_b[1][1][2], -1);
    EXPECT_EQ(s.child_b[1][2][2], 2);
    EXPECT_EQ(s.trait[1][2], 2.5);
    EXPECT_EQ(s.trait[2][1], -4);
    EXPECT_EQ(s.first_line[3], 10);

    centre_traits(s);  // mean over children: (1.5 + 2.5 - 4 + 3) / 4 = 0.75
    EXPECT_EQ(s.trait[1][1], 0.75);
    EXPECT_EQ(s.trait[2][1], -4.75);
    EXPECT_EQ(s.trait[1][1] + s.trait[1][2] + s.trait[2][1] + s.trait[3][1], 0.0);
}

}  // namespace
}  // namespace hapshare
