// The reconstruction on 1, 2, 3, 7 and 15 threads: the same report, the same
// console lines and the same phased haplotypes in the store, for generated
// families whose segments run one after the other (few segments, their
// families shared out) or side by side (many segments).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "haplo/haplo_test_support.h"
#include "haplo/reconstruction.h"
#include "io/memory_text.h"
#include "numeric/memory_budget.h"

namespace hapshare {
namespace {

using testing::make_run;
using testing::small_run;

// Families whose parents carry haplotypes of a small pool, so that groups
// and haplotypes recur; children take one of each; alleles go missing now
// and then, in the parents rarely.
std::vector<std::string> generated_persons(std::mt19937& gen, int families, const std::vector<int>& allele_count) {
    std::uniform_int_distribution<int> percent(0, 99), coin(0, 1), children(1, 4);
    std::vector<std::vector<int>> pool(12);
    for (auto& h : pool)
        for (const int k : allele_count) h.push_back(std::uniform_int_distribution<int>(0, k - 1)(gen));
    const auto pick = [&] { return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(gen)]; };
    std::vector<std::string> persons;
    for (int f = 1; f <= families; ++f) {
        const std::vector<int> parent[4] = {pick(), pick(), pick(), pick()};
        const int n = children(gen);
        for (int p = 0; p < 2 + n; ++p) {
            const bool child = p >= 2;
            const std::vector<int>& a = child ? parent[coin(gen)] : parent[2 * p];
            const std::vector<int>& b = child ? parent[2 + coin(gen)] : parent[2 * p + 1];
            std::string line = std::to_string(f) + " " + std::to_string(percent(gen) / 10.0);
            for (std::size_t j = 0; j < allele_count.size(); ++j) {
                const int missing = child ? 5 : 1;
                line.append(" ").append(std::to_string(percent(gen) < missing ? -1 : a[j]));
                line.append(" ").append(std::to_string(percent(gen) < missing ? -1 : b[j]));
            }
            persons.push_back(line);
        }
    }
    return persons;
}

struct outcome {
    std::string report, console;
    std::vector<int> alleles;  // every parent's and child's phased haplotypes
};

outcome reconstruct(const std::vector<int>& allele_count, const std::vector<std::string>& persons, int segment_length,
                    int threads) {
    small_run run = make_run(allele_count, persons, segment_length);
    outcome o;
    o.console = printed_text([&](std::FILE* console) {
        o.report = reconstruct_haplotypes(run.params, run.store, nullptr, console, threads).report;
    });
    const family_store& s = run.store;
    for (int f = 1; f <= s.family_count; ++f) {
        for (int j = 1; j <= run.params.marker_count; ++j)
            for (const int allele : {s.father_a[f][j], s.father_b[f][j], s.mother_a[f][j], s.mother_b[f][j]})
                o.alleles.push_back(allele);
        for (int c = 1; c <= s.child_count[f]; ++c)
            for (int j = 1; j <= run.params.marker_count; ++j) {
                o.alleles.push_back(s.child_a[f][c][j]);
                o.alleles.push_back(s.child_b[f][c][j]);
            }
    }
    return o;
}

TEST(ReconstructionThreads, TheSameResultOnEveryNumberOfThreads) {
    std::mt19937 gen(31);
    struct shape {
        int families;
        std::vector<int> allele_count;
        int segment_length;
    };
    for (const shape& s : {shape{300, {2, 2, 3, 2, 2, 2, 4, 2, 2}, 3},
                           shape{120, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 2}, shape{200, {2, 3, 2, 2, 2}, 5}}) {
        const std::vector<std::string> persons = generated_persons(gen, s.families, s.allele_count);
        const outcome one = reconstruct(s.allele_count, persons, s.segment_length, 1);
        ASSERT_FALSE(one.report.empty());
        for (const int threads : {2, 3, 7, 15}) {
            const outcome many = reconstruct(s.allele_count, persons, s.segment_length, threads);
            EXPECT_EQ(many.report, one.report) << s.families << " families, " << threads << " threads";
            EXPECT_EQ(many.console, one.console) << threads << " threads";
            EXPECT_EQ(many.alleles, one.alleles) << threads << " threads";
        }
    }
}

// A segment whose groups would not fit in the run's memory, among others
// that fit: on every number of threads the run stops with the message a run
// on one thread gives (segments done side by side are done again one after
// the other when one of them stops), and prints nothing before it.
TEST(ReconstructionThreads, TheSameStopAtTheMemoryLimitOnEveryNumberOfThreads) {
    std::mt19937 gen(5);
    const std::vector<int> allele_count = {2, 2, 10, 10, 2, 2};
    std::vector<std::string> persons = generated_persons(gen, 60, {2, 2, 2, 2, 2, 2});
    // Family 61: untyped parents and child at markers 3 and 4, 10^8 candidate
    // groups in segment 2.
    for (const char* person : {"61 0 0 0 -1 -1 -1 -1 -1 -1 -1 -1 0 0", "61 0 0 0 -1 -1 -1 -1 -1 -1 -1 -1 0 0",
                               "61 1 0 0 -1 -1 -1 -1 -1 -1 -1 -1 0 0"})
        persons.push_back(person);
    set_memory_limit(std::size_t{1} << 30);
    std::string one;
    for (const int threads : {1, 2, 3, 7, 15}) {
        small_run run = make_run(allele_count, persons, 2);
        std::string text;
        const std::string console = printed_text([&](std::FILE* lines) {
            text = testing::stop_text([&] { reconstruct_haplotypes(run.params, run.store, nullptr, lines, threads); });
        });
        EXPECT_EQ(console, "") << threads << " threads";
        if (threads == 1) one = text;
        EXPECT_EQ(text, one) << threads << " threads";
    }
    set_memory_limit(0);
    EXPECT_EQ(one.rfind("segment 2 (markers 3-4), family 61", 0), 0u) << one;
}

// Joins that outgrow the run's memory while every segment fits: families
// untyped at every marker keep a hundred groups in each segment, so a join
// pairs ten thousand candidates for each. On every number of threads (the
// joins following the segments on a thread of their own from four on) the
// run stops with the message and the lines a run on one thread gives.
TEST(ReconstructionThreads, TheSameStopInTheJoinsOnEveryNumberOfThreads) {
    std::mt19937 gen(9);
    const std::vector<int> allele_count = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::vector<std::string> persons = generated_persons(gen, 200, allele_count);
    for (int f = 201; f <= 230; ++f)
        for (int p = 0; p < 3; ++p) {
            std::string line = std::to_string(f) + (p == 2 ? " 1" : " 0");
            for (std::size_t j = 0; j < allele_count.size(); ++j) line += " -1 -1";
            persons.push_back(line);
        }
    for (const std::size_t limit : {std::size_t{0}, std::size_t{40} << 20}) {
        set_memory_limit(limit);
        std::string one_text, one_console;
        for (const int threads : {1, 2, 4, 7, 15}) {
            small_run run = make_run(allele_count, persons, 3);
            std::string text;
            const std::string console = printed_text([&](std::FILE* lines) {
                text = testing::stop_text([&] { reconstruct_haplotypes(run.params, run.store, nullptr, lines, threads); });
            });
            if (threads == 1) one_text = text, one_console = console;
            EXPECT_EQ(text, one_text) << threads << " threads";
            EXPECT_EQ(console, one_console) << threads << " threads";
        }
        if (limit == 0) {
            EXPECT_EQ(one_text, "");
        } else {
            EXPECT_NE(one_text.find("allocation failure in haplotype reconstruction"), std::string::npos) << one_text;
        }
    }
    set_memory_limit(0);
}

}  // namespace
}  // namespace hapshare
