// One analysis as a library call, from explicitly named files: the same
// files and console text as the program run in the directory, faults
// returned as a status on the request's own streams, and each replicate's
// extremes consistent with the overall p-values.
#include "driver/analysis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/small_run.h"
#include "io/memory_text.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::temp_dir;

std::string small_parameters(const std::map<int, std::string>& edits = {}) {
    return testing::joined_lines(testing::edited_lines(testing::small_run_parameters(), edits));
}

struct captured_run {
    analysis_result result;
    std::string console;
};

captured_run capture(analysis_request request) {
    captured_run run;
    run.console = printed_text([&](std::FILE* console) {
        request.console = console;
        request.errors = console;
        run.result = run_analysis(request);
    });
    return run;
}

TEST(Analysis, WritesWhatTheProgramWritesInAnyDirectory) {
    temp_dir program_dir, library_dir, inputs;
    program_dir.write("parameters", small_parameters({{22, "1"}, {24, "0.05"}}));
    program_dir.write("ped.txt", testing::joined_lines(testing::small_run_pedigree));
    const auto program = testing::run_program(program_dir.path());
    ASSERT_EQ(program.status, 0) << program.out;

    // The parameters as text and the pedigree under another name elsewhere;
    // the outputs go to the run directory, and the current one is untouched.
    inputs.write("families.txt", testing::joined_lines(testing::small_run_pedigree));
    analysis_request request;
    request.directory = library_dir.path().string();
    request.parameters_text = small_parameters({{22, "1"}, {24, "0.05"}});
    request.pedigree_path = (inputs.path() / "families.txt").string();
    request.keep_replicate_extremes = true;
    const captured_run run = capture(request);
    ASSERT_EQ(run.result.status, 0) << run.console;
    EXPECT_EQ(run.console + "DONE\n Press Enter to continue\n", program.out);
    for (const char* name : {"out.txt", "out.pvalues.tsv", "mergerare.txt"})
        EXPECT_EQ(library_dir.read(name), program_dir.read(name)) << name;
    EXPECT_EQ(run.result.written,
              (std::vector<std::string>{(library_dir.path() / "out.txt").string(),
                                        (library_dir.path() / "mergerare.txt").string(),
                                        (library_dir.path() / "out.pvalues.tsv").string()}));
    EXPECT_EQ(run.result.family_count, 2);
    EXPECT_EQ(run.result.marker_count, 2);
    EXPECT_GE(run.result.haplotype_count, 1);
    EXPECT_FALSE(std::filesystem::exists("out.txt"));

    // The overall p-values count each replicate's extremes against the
    // observed ones, as a scan across windows will.
    const analysis_result& r = run.result;
    ASSERT_TRUE(r.tested);
    ASSERT_EQ(r.replicate_maximum.size(), 10u);
    double observed_max = -1000.0, observed_min = 1000.0;
    for (const double s : r.statistic) {
        if (s > observed_max) observed_max = s;
        if (s < observed_min) observed_min = s;
    }
    double above = 0, below = 0;
    for (std::size_t k = 0; k < r.replicate_maximum.size(); ++k) {
        above += r.replicate_maximum[k] > observed_max ? 1 : r.replicate_maximum[k] == observed_max ? 0.5 : 0;
        below += r.replicate_minimum[k] < observed_min ? 1 : r.replicate_minimum[k] == observed_min ? 0.5 : 0;
        EXPECT_LE(r.replicate_minimum[k], r.replicate_maximum[k]);
    }
    EXPECT_EQ(above / 10, r.overall_upper);
    EXPECT_EQ(below / 10, r.overall_lower);
}

TEST(Analysis, AFaultIsAStatusOnTheRequestsStreams) {
    temp_dir dir;
    analysis_request request;
    request.directory = dir.path().string();
    request.parameters_text = small_parameters({{9, "zero"}});
    ::testing::internal::CaptureStdout();
    const captured_run run = capture(request);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.console, "parameters line 9: expected marker_count (an integer), found \"zero\"\n");
    EXPECT_TRUE(run.result.written.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    request.parameters_text = small_parameters();  // ped.txt is not in the run directory
    EXPECT_EQ(capture(request).console, "can't open the file ped.txt for reading in current directory\n");
}

}  // namespace
}  // namespace hapshare
