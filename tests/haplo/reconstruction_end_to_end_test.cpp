// The reconstruction through the real program: whole reports and console
// texts for small pedigrees whose results were worked out by hand, and the
// runs that must stop without writing the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_program;
using testing::temp_dir;

std::string parameters(int markers, const std::string& positions, const std::string& alleles, int persons,
                       int segment_length, const std::string& output = "out.txt") {
    return "hapshare reconstruction test\nanalysis mode\n1\nfiles\nped.txt " + output + "\ntrait mode\n1\nmarkers\n" +
           std::to_string(markers) + "\npositions\n" + positions + "\nalleles\n" + alleles + "\nreplicates\n10\n" +
           "persons\n" + std::to_string(persons) + "\nsegment\nlength\n" + std::to_string(segment_length) +
           "\nmerge\n0\n";
}

const std::string paragraph =
    "Then following are the family No. and the number of compatable haplotype groups;\n"
    " Next line: the haplotype numbers of father and mother in each compatable group\n";
const std::string closing = "DONE\n Press Enter to continue\n";

struct report_case {
    const char* name;
    std::string parameters, pedigree, report;
};

TEST(ReconstructionRun, WritesTheReport) {
    const std::vector<report_case> cases = {
        // Father (-1,1),(0,0); mother (0,0),(-1,-1); child 1 (0,0),(1,0) settles the
        // father's 0 and the mother's 1 at marker 2; the mother's other allele stays
        // open: groups (0,0)/(1,0) x (0,1)/(0,0) and x (0,1)/(0,1). Child 2 (1,0),
        // (0,-1) fits both. EM shares q = 2p1/(2p1+p3): 2/3, 5/7, 8/11, 19/26; the
        // log-likelihood moves by less than 0.001 at iteration 4, leaving
        // p = (1+q)/4, 1/4, (2-q)/4 = 45/104, 1/4, 33/104.
        {"an untyped and a half-typed allele",
         parameters(2, "0 100000", "2 2", 4, 2),
         "famid id fa mo trait m1a m1b m2a m2b\n"
         "1 1 0 0 0 1 -1 0 0\n"
         "1 2 0 0 0 0 0 -1 -1\n"
         "1 3 1 2 1.5 0 0 1 0\n"
         "1 4 1 2 2.5 1 0 0 -1\n",
         "No. of total haplotypes:\n 3\nHaplotype No.      frequency\n"
         "           1  0 0   0.432692\n"
         "           2  1 0   0.250000\n"
         "           3  0 1   0.317308\n" +
             paragraph + "1 2\n   1    2    3    1\n   1    2    3    3\n"},
        // Segments 1-2, 3-4 and 5; every family has one group per segment, so the
        // frequencies are membership counts / 8. Join 1: R = 4, S = 4, family 1
        // (1,6,7,11), family 2 (16,4,16,11); join 2: R = 6, S = 2, family 1
        // (1,8,3,4), family 2 (11,12,11,4), listed as 1, 8, 3, 4, 11, 12.
        {"three segments, the last one short",
         parameters(5, "0 100000 200000 300000 400000", "2 2 2 2 2", 6, 2),
         "famid id fa mo trait m1a m1b m2a m2b m3a m3b m4a m4b m5a m5b\n"
         "1 1 0 0 0 1 0 0 1 1 0 0 0 1 0\n"
         "1 2 0 0 0 0 0 1 1 0 0 1 0 1 1\n"
         "1 3 1 2 1 0 0 1 0 0 1 0 0 1 1\n"
         "2 4 0 0 0 1 1 0 0 1 1 1 0 0 0\n"
         "2 5 0 0 0 0 1 1 0 0 1 1 1 1 0\n"
         "2 6 4 5 2 1 1 0 0 1 1 1 1 0 0\n",
         "No. of total haplotypes:\n 6\nHaplotype No.            frequency\n"
         "           1  0 0 1 0 1   0.125000\n"
         "           2  1 1 0 0 0   0.125000\n"
         "           3  0 1 0 0 1   0.125000\n"
         "           4  0 1 0 1 1   0.250000\n"
         "           5  1 0 1 1 0   0.250000\n"
         "           6  1 0 1 0 0   0.125000\n" +
             paragraph + "1 1\n   1    2    3    4\n2 1\n   5    6    5    4\n"},
        // Family 1: father, mother and child (0,1) at marker 1, the father
        // heterozygous at marker 2: both orientations, (0,3,1,0) and (1,2,0,1) as
        // codes. Families 2 and 3 give fixed counts (2 to (1,1) and (0,1); 4 to
        // (0,0)). The EM stops at iteration 5 with family 1's second group at a
        // share of 0.124 (kept); its first group weighs more.
        {"an ambiguous marker",
         parameters(2, "0 100000", "2 2", 9, 2),
         "famid id fa mo trait m1a m1b m2a m2b\n"
         "1 1 0 0 0 0 1 0 1\n"
         "1 2 0 0 0 1 0 0 0\n"
         "1 3 1 2 1 0 1 0 0\n"
         "2 4 0 0 0 1 0 1 1\n"
         "2 5 0 0 0 0 1 1 1\n"
         "2 6 4 5 2 1 1 1 1\n"
         "3 7 0 0 0 0 0 0 0\n"
         "3 8 0 0 0 0 0 0 0\n"
         "3 9 7 8 3 0 0 0 0\n",
         "No. of total haplotypes:\n 4\nHaplotype No.      frequency\n"
         "           1  0 0   0.489622\n"
         "           2  1 1   0.239622\n"
         "           3  1 0   0.093711\n"
         "           4  0 1   0.177045\n" +
             paragraph + "1 2\n   1    2    3    1\n   3    4    1    3\n2 1\n   2    4    2    4\n3 1\n   1    1    1    1\n"},
    };
    for (const report_case& c : cases) {
        temp_dir dir;
        dir.write("parameters", c.parameters);
        dir.write("ped.txt", c.pedigree);
        dir.write("out.txt", "an earlier report\n");
        const auto result = run_program(dir.path());
        EXPECT_EQ(result.out, closing) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_EQ(dir.read("out.txt"), c.report) << c.name;
    }
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = testing::read_file(entry.path());
    return files;
}

struct stop_case {
    const char* name;
    std::string parameters, pedigree, message;
};

TEST(ReconstructionRun, StopsBeforeWritingTheReport) {
    const std::string four_markers = parameters(4, "0 1 2 3", "2 2 2 2", 9, 2);
    const std::string good_family = "1 1 0 0 0 0 1 0 1 0 1 0 1\n1 2 0 0 0 0 0 0 0 0 0 0 0\n1 3 1 2 1 0 1 0 1 0 1 0 1\n";
    const std::vector<stop_case> cases = {
        // Family 2 cannot have child (1,1) at marker 4 from parents (0,0); family 3
        // fails at marker 3 of the same segment, but families come first.
        {"a typing error in segment 2", four_markers,
         "header\n" + good_family +
             "2 4 0 0 0 0 0 0 0 0 0 0 0\n2 5 0 0 0 0 0 0 0 0 0 0 0\n2 6 4 5 1 0 0 0 0 0 0 1 1\n"
             "3 7 0 0 0 1 1 1 1 1 1 1 1\n3 8 0 0 0 1 1 1 1 1 1 1 1\n3 9 7 8 1 1 1 1 1 0 0 1 1\n",
         "ii=2 there is a typing error in 2th family 4th marker\n"},
        {"an output file in a missing directory", parameters(4, "0 1 2 3", "2 2 2 2", 3, 2, "missing/out.txt"),
         "header\n" + good_family, "can't write the file missing/out.txt: No such file or directory\n"},
        {"a segment whose haplotypes cannot be numbered", parameters(3, "0 1 2", "2 50000 50000", 3, 3),
         "header\n1 1 0 0 0 0 1 0 1 0 1\n1 2 0 0 0 0 0 0 0 0 0\n1 3 1 2 1 0 1 0 1 0 1\n",
         "segment 1 (markers 1-3): the product of its markers' allele counts passes 2147483647, too many haplotypes "
         "to number; use a smaller segment_length\n"},
    };
    for (const stop_case& c : cases) {
        temp_dir dir;
        dir.write("parameters", c.parameters);
        dir.write("ped.txt", c.pedigree);
        dir.write("out.txt", "an earlier report\n");
        const auto before = snapshot(dir.path());
        const auto result = run_program(dir.path());
        EXPECT_EQ(result.out, c.message) << c.name;
        EXPECT_EQ(result.err, "") << c.name;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name << ": a file was written or changed";
    }
}

// Many families, so that every thread has some, with typing errors in several
// of them: whatever the number of threads, the run stops with the error the
// families in order meet first (segments first, then families), prints
// nothing else and writes nothing.
TEST(ReconstructionRun, StopsWithTheSameErrorOnEveryNumberOfThreads) {
    constexpr int families = 1600, markers = 6;  // enough for the run to take several threads
    // fault[family] = marker whose last child gets genotype 1 1 from two 0 0 parents.
    struct faulty_run {
        std::map<int, int> fault;
        std::string message;
    };
    const std::vector<faulty_run> runs = {
        {{{1500, 1}, {150, 2}, {40, 4}, {10, 3}}, "ii=1 there is a typing error in 150th family 2th marker\n"},
        {{{200, 5}, {90, 4}, {12, 3}}, "ii=2 there is a typing error in 12th family 3th marker\n"},
        {{{239, 6}, {7, 6}}, "ii=3 there is a typing error in 7th family 6th marker\n"},
    };
    for (const faulty_run& run : runs) {
        std::string pedigree = "header\n";
        int person = 0;
        for (int f = 1; f <= families; ++f) {
            const int children = 1 + f % 3;
            for (int p = 0; p < 2 + children; ++p) {
                std::string line = std::to_string(f) + " " + std::to_string(++person) + " 0 0 " + std::to_string(p % 5);
                for (int j = 1; j <= markers; ++j) {
                    const auto fault = run.fault.find(f);
                    const bool zero_parents = fault != run.fault.end() && fault->second == j;
                    const bool faulty_child = zero_parents && p == 1 + children;
                    // Parents 0 1 (or 0 0 where the fault lies); children 0 0.
                    line += faulty_child ? " 1 1" : (p < 2 && !zero_parents && (f + j + p) % 2 == 0 ? " 0 1" : " 0 0");
                }
                pedigree += line + "\n";
            }
        }
        for (const char* threads : {"1", "2", "3", "7", "15"}) {
            temp_dir dir;
            dir.write("parameters", parameters(markers, "0 1 2 3 4 5", "2 2 2 2 2 2", person, 2));
            dir.write("ped.txt", pedigree);
            const auto before = snapshot(dir.path());
            const auto result = testing::run_shell(dir.path(), "'" HAPSHARE_BINARY "' --threads " + std::string(threads) +
                                                                   " </dev/null");
            EXPECT_EQ(result.out, run.message) << threads << " threads";
            EXPECT_EQ(result.err, "") << threads << " threads";
            EXPECT_EQ(result.status, 1) << threads << " threads";
            EXPECT_EQ(snapshot(dir.path()), before) << threads << " threads: a file was written or changed";
        }
    }
}

}  // namespace
}  // namespace hapshare
