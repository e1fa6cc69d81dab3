// The program's fast sharing stage and replicates against the straightforward
// ones, on whole runs: hapshare and hapshare-reference (the same program with
// the straightforward sharing and replicate code) run on generated datasets
// of varied shape, and their console text, output file, mergerare.txt and
// results table must be identical byte for byte; so must hapshare's runs on
// every number of threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_program;
using testing::run_shell;
using testing::temp_dir;

// A small fully specified generator, so a failing shape is the same on every
// machine.
struct shape_random {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

struct generated_run {
    std::string parameters;
    std::string pedigree;
    std::string summary;
};

// Families drawn from a small pool of haplotypes (so haplotypes recur within
// and across families, and some fathers carry two identical ones); every
// child takes one of each parent's. Markers have 2 to 4 alleles, positions
// repeat now and then, alleles go missing (rarely in parents, whose untyped
// markers multiply the phase enumeration).
generated_run generate(int index) {
    shape_random random{0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(index + 1)};
    const int families = 2 + random.below(14);
    const int markers = 1 + random.below(30);
    const int max_children = 1 + random.below(6);
    const int segment_length = 2 + random.below(2);
    const bool merge = random.chance(50);
    const int replicates = 20 + random.below(180);
    std::vector<int> alleles(static_cast<std::size_t>(markers));
    std::string positions, allele_line;
    long position = 100000 + random.below(50000);
    for (int j = 0; j < markers; ++j) {
        alleles[static_cast<std::size_t>(j)] = random.chance(70) ? 2 : 3 + random.below(2);
        if (j > 0 && !random.chance(20)) position += 1000 + random.below(90000);  // else a repeated position
        positions += std::to_string(position) + " ";
        allele_line += std::to_string(alleles[static_cast<std::size_t>(j)]) + " ";
    }
    std::vector<std::vector<int>> pool(static_cast<std::size_t>(3 + random.below(8)));
    for (auto& h : pool)
        for (int j = 0; j < markers; ++j) h.push_back(random.below(alleles[static_cast<std::size_t>(j)]));

    std::string pedigree = "family person father mother trait alleles\n";
    int persons = 0;
    for (int f = 1; f <= families; ++f) {
        const std::vector<int>* parent[4];
        for (auto& h : parent) h = &pool[static_cast<std::size_t>(random.below(static_cast<int>(pool.size())))];
        const int children = 1 + random.below(max_children);
        for (int p = 0; p < 2 + children; ++p) {
            const bool child = p >= 2;
            const std::vector<int>& first = child ? *parent[random.below(2)] : *parent[2 * p];
            const std::vector<int>& second = child ? *parent[2 + random.below(2)] : *parent[2 * p + 1];
            const int trait = random.chance(10) ? 0 : random.below(4001) - 2000;
            std::string line = std::to_string(f) + " " + std::to_string(++persons) + " 0 0 ";
            line += std::to_string(trait / 100.0);
            const int missing = child ? 6 : 1;
            for (int j = 0; j < markers; ++j) {
                int a = first[static_cast<std::size_t>(j)], b = second[static_cast<std::size_t>(j)];
                if (random.chance(missing)) a = -1;
                if (random.chance(missing)) b = -1;
                if (random.chance(50)) std::swap(a, b);
                line.append(" ").append(std::to_string(a)).append(" ").append(std::to_string(b));
            }
            pedigree += line + "\n";
        }
    }
    std::string cutoff = "0.0";
    cutoff += std::to_string(2 + random.below(8));
    generated_run run;
    run.parameters = "generated run " + std::to_string(index) + "\n\n2\n\nped.txt out.txt\n\n" +
                     std::to_string(random.below(2)) + "\n\n" + std::to_string(markers) + "\n\n" + positions +
                     "\n\n" + allele_line + "\n\n" + std::to_string(replicates) + "\n\n" + std::to_string(persons) +
                     "\n\n\n" + std::to_string(segment_length) + "\n\n" + (merge ? "1" : "0") + "\n\n" + cutoff +
                     "\n";
    run.pedigree = pedigree;
    run.summary = "run " + std::to_string(index) + ": " + std::to_string(families) + " families, " +
                  std::to_string(markers) + " markers, up to " + std::to_string(max_children) + " children" +
                  (merge ? ", merging" : "");
    return run;
}

TEST(FastEquivalence, WholeRunsMatchTheStraightforwardProgram) {
    constexpr int runs = 60;
    int merged_runs = 0;
    for (int index = 0; index < runs; ++index) {
        const generated_run run = generate(index);
        temp_dir fast_dir, straight_dir;
        for (const temp_dir* dir : {&fast_dir, &straight_dir}) {
            dir->write("parameters", run.parameters);
            dir->write("ped.txt", run.pedigree);
        }
        const auto fast = run_program(fast_dir.path());
        const auto straight = run_program(straight_dir.path(), HAPSHARE_REFERENCE_BINARY);
        ASSERT_EQ(fast.status, 0) << run.summary << "\n" << fast.out;
        EXPECT_EQ(fast.out, straight.out) << run.summary;
        EXPECT_EQ(fast.status, straight.status) << run.summary;
        EXPECT_EQ(fast_dir.read("out.txt"), straight_dir.read("out.txt")) << run.summary;
        EXPECT_EQ(fast_dir.exists("mergerare.txt"), straight_dir.exists("mergerare.txt")) << run.summary;
        if (fast_dir.exists("mergerare.txt")) {
            ++merged_runs;
            EXPECT_EQ(fast_dir.read("mergerare.txt"), straight_dir.read("mergerare.txt")) << run.summary;
        }
        ASSERT_TRUE(fast_dir.exists("out.pvalues.tsv")) << run.summary;
        EXPECT_EQ(fast_dir.read("out.pvalues.tsv"), straight_dir.read("out.pvalues.tsv")) << run.summary;
        EXPECT_NE(fast.out.find("Overall"), std::string::npos) << run.summary;
    }
    EXPECT_GT(merged_runs, runs / 4);
}

// Every file of a run directory, by name, with the console text and status.
struct run_outcome {
    std::map<std::string, std::string> files;
    std::string out;
    int status = -1;
};

run_outcome outcome(const temp_dir& dir, const testing::run_result& run) {
    return {testing::snapshot(dir.path()), run.out, run.status};
}

// hapshare on a fresh copy of a run, with `arguments`, in `environment`
// (variable assignments for the shell, or nothing).
run_outcome run_copy(const std::string& parameters, const std::string& pedigree, const std::string& arguments,
                     const std::string& environment = "") {
    temp_dir dir;
    dir.write("parameters", parameters);
    dir.write("ped.txt", pedigree);
    return outcome(dir, run_shell(dir.path(), environment + " '" HAPSHARE_BINARY "' " + arguments + " </dev/null"));
}

// The generated datasets above on 1, 2, 3, 7 and 15 threads (and through
// HAPSHARE_THREADS): the same console text, status and files, byte for byte,
// as the straightforward program's.
TEST(FastEquivalence, WholeRunsAreTheSameOnEveryNumberOfThreads) {
    for (int index = 0; index < 60; ++index) {
        const generated_run run = generate(index);
        temp_dir straight_dir;
        straight_dir.write("parameters", run.parameters);
        straight_dir.write("ped.txt", run.pedigree);
        const run_outcome straight = outcome(straight_dir, run_program(straight_dir.path(), HAPSHARE_REFERENCE_BINARY));
        ASSERT_EQ(straight.status, 0) << run.summary;
        for (const char* threads : {"--threads 1", "--threads 2", "--threads 3", "--threads 7", "--threads 15"}) {
            const run_outcome threaded = run_copy(run.parameters, run.pedigree, threads);
            EXPECT_EQ(threaded.status, straight.status) << run.summary << ", " << threads;
            EXPECT_EQ(threaded.out, straight.out) << run.summary << ", " << threads;
            EXPECT_EQ(threaded.files, straight.files) << run.summary << ", " << threads;
        }
        if (index % 10 == 0) {
            const run_outcome by_variable =
                run_copy(run.parameters, run.pedigree, "", "HAPSHARE_THREADS=3");
            EXPECT_EQ(by_variable.files, straight.files) << run.summary << ", HAPSHARE_THREADS=3";
        }
    }
}

// Larger runs, as hapshare-simulate writes them: hundreds of families, so that
// every stage splits its work several ways, and 70 markers, so that haplotypes
// span two words of the sharing stage's bit planes; missing genotypes and
// merging on.
TEST(FastEquivalence, SimulatedRunsAreTheSameOnEveryNumberOfThreads) {
    for (const std::string options :
         {"--seed 3 --families 300 --children 1..4 --markers 70 --replicates 700 --segment-length 4 --missing 0.03 "
          "--half-missing 0.01 --merge --rare-cutoff 0.01 --effect-marker 30 --effect 0.3",
          "--seed 8 --families 150 --children 2..3 --markers 9 --replicates 1001 --segment-length 3 "
          "--recombination 0.02 --founders people"}) {
        temp_dir source;
        const auto made = run_shell(source.path(), "'" HAPSHARE_SIMULATE_BINARY "' --out run " +
                                                       options + " --data-file ped.txt");
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        const std::string parameters = testing::read_file(source.path() / "run" / "parameters");
        const std::string pedigree = testing::read_file(source.path() / "run" / "ped.txt");
        const run_outcome one = run_copy(parameters, pedigree, "--threads 1");
        ASSERT_EQ(one.status, 0) << options << "\n" << one.out;
        ASSERT_NE(one.out.find("Overall"), std::string::npos);
        for (const char* threads : {"--threads 2", "--threads 3", "--threads 7", "--threads 15"}) {
            const run_outcome threaded = run_copy(parameters, pedigree, threads);
            EXPECT_EQ(threaded.out, one.out) << options << ", " << threads;
            EXPECT_EQ(threaded.files, one.files) << options << ", " << threads;
        }
    }
}

}  // namespace
}  // namespace hapshare
