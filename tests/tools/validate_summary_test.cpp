// The calibration and power summary: exact binomial intervals and ranges,
// the tables it reads, and the whole program on small hand-made datasets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "numeric/run_stop.h"
#include "simulate/families.h"
#include "simulate/options.h"
#include "simulate/panel.h"
#include "test_support.h"
#include "validate/binomial.h"
#include "scan/scan_tables.h"
#include "validate/dataset_files.h"
#include "driver/parameters_writer.h"

namespace hapshare::validate {
namespace {

using hapshare::testing::temp_dir;

// Reference values: the closed forms at x = 0 and x = n, R's binom.test for
// 5 of 10 and for Mendel's 682 of 925, and high-precision bisection for 1 of 1000.
TEST(ValidateBinomial, ClopperPearsonBounds) {
    // The closed forms come from solving for the bound directly: with 0 of 10, (1 - p)^10 = 0.025
    // gives an upper bound of 1 - 0.025^(1/10), about 0.308, and 10 of 10 mirrors it. The 0.1 in
    // the code is that 1/n, so it must change along with n.
    const std::vector<std::tuple<int, int, double, double>> cases = {
        {0, 10, 0, 1 - std::pow(0.025, 0.1)},
        {10, 10, std::pow(0.025, 0.1), 1},
        {5, 10, 0.18708602844739852, 0.8129139715526015},
        {682, 925, 0.707668264079039, 0.7654065582415253},
        {1, 1000, 2.5317487491293388e-05, 0.005558924279826672},
        {50, 1000, 0.037335397604661764, 0.06539048791549365},
    };
    for (const auto& [x, n, lower, upper] : cases) {
        const interval ci = clopper_pearson(x, n);
        // The tolerance scales with the bound, because a small lower bound would pass an absolute
        // 1e-9 too easily. For 1 of 1000 the bound is about 2.5e-05 and the tolerance 1e-12; the
        // floor of 1e-3 keeps the tolerance above zero when the expected bound is 0.
        EXPECT_NEAR(ci.lower, lower, 1e-9 * std::max(lower, 1e-3)) << x << " of " << n;
        EXPECT_NEAR(ci.upper, upper, 1e-9) << x << " of " << n;
    }
    // At the ends the interval must close exactly at 0 and 1, so these two compare with EXPECT_EQ
    // instead of a tolerance.
    EXPECT_EQ(clopper_pearson(0, 1000).lower, 0);
    EXPECT_EQ(clopper_pearson(1000, 1000).upper, 1);
    // Of the 1024 equally likely outcomes of 10 fair trials, 1 has no success and 10 have one,
    // hence 11/1024. By symmetry, nine or more successes have the same probability, which checks
    // the two tails against each other.
    EXPECT_NEAR(binomial_at_most(1, 10, 0.5), 11.0 / 1024, 1e-15);
    EXPECT_NEAR(binomial_at_least(9, 10, 0.5), 11.0 / 1024, 1e-15);
}

// Exact quantiles, checked in rational arithmetic.
TEST(ValidateBinomial, CentralRanges) {
    // Each end cuts off at most 0.025. For n = 10 and p = 0.5, P(X ≤ 1) = 11/1024 is about 0.011
    // and P(X ≤ 2) = 56/1024 about 0.055, so the range starts at 2 and, by symmetry, ends at 8.
    // With p = 0.05 and n = 20, zero successes alone exceed 0.025, so the low end is 0.
    const std::vector<std::tuple<int, double, int, int>> cases = {
        {10, 0.5, 2, 8}, {20, 0.05, 0, 3}, {1000, 0.05, 37, 64}, {1000, 0.01, 4, 17}};
    for (const auto& [n, p, low, high] : cases) {
        const count_range range = central_range(n, p);
        EXPECT_EQ(range.low, low) << n << " " << p;
        EXPECT_EQ(range.high, high) << n << " " << p;
    }
}

// Builds a valid table with two marker rows and the given overall p-values. They are passed as
// text so that a test controls the exact digits the reader sees. The overall row leaves position
// and statistic empty but keeps their tabs, which holds the p-values in columns 4 to 6.
std::string results_table(const std::string& upper, const std::string& lower, const std::string& two_sided) {
    return "marker\tposition\tstatistic\tp_upper\tp_lower\tp_two_sided\n"
           "1\t2060151\t0.1\t0.400000\t0.600000\t0.800000\n"
           "2\t2060258\t-0.2\t0.700000\t0.300000\t0.600000\n"
           "overall\t\t\t" +
           upper + "\t" + lower + "\t" + two_sided + "\n";
}

// Turns a refusal into a string that can be compared. Exceptions other than run_stop pass through
// and fail the test by themselves.
std::string stop_text_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const run_stop& stop) {
        return stop.text;
    }
    // Reached when the body did not throw. The marker text differs from every expected message, so
    // input that is wrongly accepted shows up as a readable mismatch.
    return "(accepted)";
}

TEST(ValidateFiles, ResultsTable) {
    temp_dir dir;
    dir.write("good.tsv", results_table("0.041500", "0.812000", "0.083000"));
    const overall_pvalues p = read_results_table((dir.path() / "good.tsv").string());
    // Exact comparison is fine here: "0.041500" and the literal 0.0415 denote the same decimal
    // number, so correct parsing of either gives the same double.
    EXPECT_EQ(p.upper, 0.0415);
    EXPECT_EQ(p.lower, 0.812);
    EXPECT_EQ(p.two_sided, 0.083);
    // The overall row is not counted as a marker.
    EXPECT_EQ(p.markers, 2);

    const std::string header = "marker\tposition\tstatistic\tp_upper\tp_lower\tp_two_sided\n";
    const std::vector<std::pair<std::string, std::string>> faults = {
        {"marker position statistic p_upper p_lower p_two_sided\n",
         "line 1: expected the header marker, position, statistic, p_upper, p_lower, p_two_sided"},
        {header + "1\t5\t0.1\t0.4\t0.6\t0.8\n", "line 3: expected the overall row; the table ends before it"},
        {header + "2\t5\t0.1\t0.4\t0.6\t0.8\n", "line 2: expected marker 1 or overall, found \"2\""},
        {header + "overall\t\t\t0.4\t1.5\t0.8\n", "line 2: expected a p-value in column p_lower, found \"1.5\""},
        {header + "overall\t\t0.4\t0.6\t0.8\n", "line 2: expected 6 tab-separated fields, found 5"},
        {header + "overall\t\t\t0.4\t0.6\t0.8\n1\t5\t0.1\t0.4\t0.6\t0.8\n",
         "line 3: expected nothing after the overall row"},
    };
    for (const auto& [text, message] : faults) {
        dir.write("bad.tsv", text);
        // The path is part of the expected message, so the full text is assembled here, with the
        // newline that ends every message.
        const std::string path = (dir.path() / "bad.tsv").string();
        EXPECT_EQ(stop_text_of([&] { read_results_table(path); }), path + " " + message + "\n");
    }
}

// Checks the reader of the permutation table and the Bonferroni-style p-value for the region made
// from it: the number of markers times the smallest EMP1, capped at 1.
TEST(ValidateFiles, QfamTableAndItsRegionPvalue) {
    temp_dir dir;
    dir.write("q.perm",
              " CHR         SNP         EMP1           NP \n"
              "  20   rs6106343      0.08092        10000\n"
              "  20   rs6106344           NA        10000\n"
              "  20   rs6132407    0.0029997        10000\n");
    const qfam_pvalues q = read_qfam_table((dir.path() / "q.perm").string());
    // The row with EMP1 NA still counts as a marker, although it has no value to offer for the
    // minimum. The multiplier below is therefore 3, not 2.
    EXPECT_EQ(q.markers, 3);
    EXPECT_EQ(q.smallest_emp1, 0.0029997);
    EXPECT_DOUBLE_EQ(qfam_region_pvalue(q), 3 * 0.0029997);
    // 3 × 0.5 = 1.5 is not a probability, so the result is capped at 1.
    EXPECT_EQ(qfam_region_pvalue({0.5, 3, true}), 1);
    EXPECT_EQ(qfam_region_pvalue({1, 3, false}), 1);

    // The cases cover a header without EMP1 in its place, a row that is too short, a value that is
    // not a number, and a table with a header but no rows, which is refused rather than read as
    // zero markers.
    const std::vector<std::pair<std::string, std::string>> faults = {
        {" CHR SNP STAT NP\n 20 rs1 0.1 100\n", "line 1: expected a PLINK header with EMP1 as column 3"},
        {" CHR SNP EMP1 NP\n 20 rs1 0.1\n", "line 2: expected 4 fields, found 3"},
        {" CHR SNP EMP1 NP\n 20 rs1 x 100\n", "line 2: expected a p-value in column EMP1, found \"x\""},
        {" CHR SNP EMP1 NP\n", "line 2: expected a row for each SNP, found none"},
    };
    for (const auto& [text, message] : faults) {
        dir.write("bad.perm", text);
        const std::string path = (dir.path() / "bad.perm").string();
        EXPECT_EQ(stop_text_of([&] { read_qfam_table(path); }), path + " " + message + "\n");
    }
}

// QFAM's association table beside its permutation table, and its top SNP:
// the smallest EMP1, ties by the largest |STAT|, then the first.
TEST(ValidateFiles, QfamSnpsAndTheTopSnp) {
    temp_dir dir;
    const std::string within_header = " CHR SNP BP A1 TEST NIND BETA STAT RAW_P\n";
    const std::string perm_header = " CHR SNP EMP1 NP\n";
    // The rows are chosen for the ranking: rs2 has no result, and rs3 and rs4 share the smallest
    // EMP1 in the permutation table, so only |STAT| can separate them. The reader must also take
    // 2e-05 and 1e-4 in exponent form.
    dir.write("q.within", within_header +
                              " 20 rs1 100 2 WITH 50 0.1 1.5 0.13\n 20 rs2 200 2 WITH 50 NA NA NA\n"
                              " 20 rs3 300 2 WITH 50 -0.3 -4.2 2e-05\n 20 rs4 400 2 WITH 50 0.2 3.9 1e-4\n");
    dir.write("q.perm", perm_header + " 20 rs1 0.2 1000\n 20 rs2 NA 1000\n 20 rs3 1e-05 1000\n 20 rs4 1e-05 1000\n");
    const std::string within = (dir.path() / "q.within").string(), perm = (dir.path() / "q.perm").string();
    const std::vector<qfam_snp> snps = read_qfam_snps(within, perm);
    // The checks below index the vector, so the test has to stop here if a row was lost.
    ASSERT_EQ(snps.size(), 4u);
    EXPECT_EQ(snps[0].position, 100);
    EXPECT_EQ(snps[0].statistic, 1.5);
    EXPECT_EQ(snps[0].emp1, 0.2);
    // NA values mark the SNP as untested; it stays in the list so that both tables keep matching
    // row by row.
    EXPECT_FALSE(snps[1].tested);
    ASSERT_NE(qfam_top_snp(snps), nullptr);
    EXPECT_EQ(qfam_top_snp(snps)->snp, "rs3");  // |-4.2| beats 3.9 at the same EMP1
    // With no tested SNP there is no top SNP, and callers get a null pointer they must check
    // before use.
    EXPECT_EQ(qfam_top_snp({snps[1]}), nullptr);
    // Two copies with equal EMP1 and equal |STAT| leave the order in the list as the last
    // criterion.
    std::vector<qfam_snp> tied = {snps[3], snps[3]};
    tied[1].snp = "rs5";
    // Comparing addresses shows that the first entry wins and that the result points into the
    // caller's vector, so the pointer is valid no longer than that vector.
    EXPECT_EQ(qfam_top_snp(tied), &tied[0]);

    // Each case holds both tables and the complete message, because the fault may be reported
    // against either file. The two tables must list the same SNPs in the same order, positions
    // must be plain integers (1e5 is refused), and STAT is found by its name, so a column T in the
    // same place does not serve.
    const std::vector<std::tuple<std::string, std::string, std::string>> faults = {
        {within_header + " 20 rs1 100 2 WITH 50 0.1 1.5 0.13\n", perm_header + " 20 rs9 0.2 1000\n",
         perm + " line 2: expected the SNP \"rs1\" of " + within + ", found \"rs9\""},
        {within_header + " 20 rs1 100 2 WITH 50 0.1 1.5 0.13\n", perm_header + " 20 rs1 0.2 1000\n 20 rs2 0.2 1000\n",
         perm + " line 3: expected 1 SNPs, as " + within + " has, found 2"},
        {within_header + " 20 rs1 1e5 2 WITH 50 0.1 1.5 0.13\n", perm_header + " 20 rs1 0.2 1000\n",
         within + " line 2: expected a base-pair position in column BP, found \"1e5\""},
        {" CHR SNP BP A1 TEST NIND BETA T RAW_P\n 20 rs1 1 2 WITH 50 0.1 1.5 0.13\n",
         perm_header + " 20 rs1 0.2 1000\n", within + " line 1: expected a PLINK header with a column STAT"},
    };
    for (const auto& [within_text, perm_text, message] : faults) {
        // Both files are overwritten for each case. The paths must stay the same, since the
        // messages above were built from them.
        dir.write("q.within", within_text);
        dir.write("q.perm", perm_text);
        EXPECT_EQ(stop_text_of([&] { read_qfam_snps(within, perm); }), message + "\n");
    }
}

// What one run of the program left behind.
struct program_result {
    // Standard output and standard error together, in the order they were written to the shared
    // file.
    std::string out;
    // The exit code, or -1 when there was no normal exit; no test expects -1, so such a run fails
    // its status check.
    int status;
};

// Runs the built program through the shell with the test directory as its working directory.
// Arguments can then name datasets by short relative paths, and messages quote those same paths,
// which keeps the expected texts independent of where the temporary directory lies. The arguments
// are inserted unquoted, so the shell splits them into words.
program_result run_summary(const temp_dir& dir, const std::string& arguments) {
    const std::string command =
        "cd '" + dir.path().string() + "' && '" HAPSHARE_VALIDATE_SUMMARY_BINARY "' " + arguments + " >stdout 2>&1";
    // std::system waits for the program to end, so the output file is complete when it is read on
    // the next line. Every run overwrites that file, which is why its text is returned by value.
    const int status = std::system(command.c_str());
    return {dir.read("stdout"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// One dataset directory: the results table, a QFAM table when `emp1` is given,
// and a run-info.txt when `command` is.
void dataset(const temp_dir& dir, const std::string& name, const std::string& upper, const std::string& lower,
             const std::string& two_sided, const std::string& emp1, const std::string& command) {
    // The directories must exist before the files are written; this also creates the group
    // directory, so "null/1" makes both null and null/1.
    std::filesystem::create_directories(dir.path() / name);
    dir.write(name + "/results.pvalues.tsv", results_table(upper, lower, two_sided));
    // A second SNP with EMP1 0.5 is always added, so the region p-value is 2 × emp1 for any emp1
    // up to 0.5: passing 0.03 gives 0.06, which misses 0.05.
    if (!emp1.empty())
        dir.write(name + "/qfam.qfam.within.perm", " CHR SNP EMP1 NP\n 20 rs1 " + emp1 + " 10000\n 20 rs2 0.5 10000\n");
    if (!command.empty())
        dir.write(name + "/run-info.txt",
                  "hapshare-simulate run\n\ncommand (regenerates these files):\n  "
                  "hapshare-simulate " +
                      command + "\n");
}

// Windows of the bundled panel whose effect SNP (marker 6 of 12) has a best
// proxy below 0.5 and above 0.8, as the expected table says.
const std::string weak = "--markers 12 --start 20 --effect-marker 6";
// Same window size and effect marker as `weak`, so the two differ just in where the window starts
// and hence in how well another marker stands in for the effect SNP.
const std::string strong = "--markers 12 --start 100 --effect-marker 6";

TEST(ValidateSummary, WholeProgramOnHandMadeDatasets) {
    const simulate::haplotype_panel panel = simulate::read_panel(simulate::default_panel_path());
    // Recomputes the largest r² between the effect SNP and another written marker. The window
    // start is 1-based and the panel index 0-based: marker 6 of a window starting at SNP 20 is SNP
    // 25, index 24, which is start + 4; the window itself begins at index start - 1.
    const auto proxy = [&](int start) {
        simulate::simulate_options o;
        o.marker_count = 12;
        o.effect_marker = 6;
        return simulate::best_written_proxy(panel, start + 4, simulate::written_marker_snps(o, start - 1)).r_squared;
    };
    // These are preconditions of the r² table expected below. If the bundled panel changed so that
    // a window fell into another band, the test stops here with a clear cause instead of a long
    // text difference.
    ASSERT_LT(proxy(20), 0.5);
    ASSERT_GE(proxy(100), 0.8);

    temp_dir dir;
    // Null: two of four at or below 0.05 two-sided (0.05 itself counts), one at or below 0.01.
    dataset(dir, "null/1", "0.010000", "0.990000", "0.020000", "0.004", "--seed 1 --effect 0");
    // Without a run-info.txt a null dataset is still accepted; the files of a power dataset must
    // say what the effect was.
    dataset(dir, "null/2", "0.600000", "0.025000", "0.050000", "0.2", "");
    // EMP1 0.05 becomes 2 × 0.05 = 0.1 after the correction, so this dataset does not count for
    // QFAM. Together with 0.008, 0.4 and 0.0002 from the others, that gives 2 of 4 at both levels.
    dataset(dir, "null/3", "0.300000", "0.700000", "0.600000", "0.05", "");
    // Two-sided exactly 0.01 counts at α = 0.01, the same inclusive comparison as at 0.05.
    dataset(dir, "null/4", "0.005000", "0.990000", "0.010000", "0.0001", "");
    dataset(dir, "plus/1", "0.001000", "0.999000", "0.002000", "0.001", weak + " --effect 0.4");
    // Here 2 × 0.03 = 0.06 keeps QFAM just above 0.05, while an uncorrected 0.03 would have
    // counted and changed its power from 1 of 2 to 2 of 2.
    dataset(dir, "plus/2", "0.200000", "0.800000", "0.400000", "0.03", strong + " --effect 0.4");
    // For a negative effect the small p-value sits in the lower tail. The upper and lower columns
    // thus trade places between the two signs, with upper power 0 of 2 here.
    dataset(dir, "minus/1", "0.999000", "0.001000", "0.002000", "0.001", weak + " --effect -0.4");
    dataset(dir, "minus/2", "0.990000", "0.010000", "0.020000", "0.5", strong + " --effect -0.4");

    // The same label is given twice with opposite effects, which yields separate rows per effect
    // and the direction section comparing them. The two cuts make three r² bands; no dataset falls
    // in the middle one, so its row shows dashes in place of a rate over zero datasets.
    const program_result r =
        run_summary(dir, "--null null --power 'typed' plus --power 'typed' minus --r2-cuts 0.5,0.8");
    EXPECT_EQ(r.status, 0) << r.out;
    // The whole report is compared, so any change in wording, rounding or order has to be made
    // here too. Handy checks on the intervals: 1 of 1 has the lower bound 0.025, and 2 of 2 has
    // √0.025 = 0.158. One discordant pair gives an exact McNemar p of min(1, 2 × 0.5) = 1.
    EXPECT_EQ(r.out,
              "Calibration: 4 datasets without an effect. Rates of p ≤ α for the overall p-values, exact "
              "(Clopper–Pearson) 95% intervals, and whether the count lies in the central 95% range of Binomial(4, "
              "α).\n\n"
              "| overall p-value | p ≤ 0.05 | rate (95% CI) | in 0–1? | p ≤ 0.01 | rate (95% CI) | in 0–1? |\n"
              "|---|---|---|---|---|---|---|\n"
              "| hapshare upper | 2 | 0.500 (0.068–0.932) | no | 2 | 0.500 (0.068–0.932) | no |\n"
              "| hapshare lower | 1 | 0.250 (0.006–0.806) | yes | 0 | 0.000 (0.000–0.602) | yes |\n"
              "| hapshare two-sided | 3 | 0.750 (0.194–0.994) | no | 1 | 0.250 (0.006–0.806) | yes |\n"
              "| PLINK QFAM, min(1, 2 × smallest EMP1) | 2 | 0.500 (0.068–0.932) | no | 2 | 0.500 (0.068–0.932) | "
              "no |\n"
              "\n"
              "Power at α = 0.05: the share of datasets whose overall p-value is at most 0.05, with exact 95% "
              "intervals.\n\n"
              "| scenario | effect per ALT allele | datasets | hapshare upper | hapshare lower | hapshare two-sided | "
              "PLINK QFAM, min(1, 2 × smallest EMP1) |\n"
              "|---|---|---|---|---|---|---|\n"
              "| typed | +0.4 | 2 | 0.500 (0.013–0.987) | 0.000 (0.000–0.842) | 0.500 (0.013–0.987) | 0.500 "
              "(0.013–0.987) |\n"
              "| typed | -0.4 | 2 | 0.000 (0.000–0.842) | 1.000 (0.158–1.000) | 1.000 (0.158–1.000) | 0.500 "
              "(0.013–0.987) |\n"
              "\nDirection of the effect:\n\n"
              "- typed: hapshare two-sided power 0.500 (0.013–0.987) at +0.4, 1.000 (0.158–1.000) at -0.4: the "
              "intervals overlap. Paired by seed, datasets significant in one direction only: 0 at +0.4, 1 at -0.4 (exact "
              "McNemar p = 1.000); PLINK QFAM 0 at +0.4, 0 at -0.4 (exact McNemar p = 1.000).\n"
              "\nPower at α = 0.05 by the effect SNP's largest r² (in the panel) with a typed marker other than "
              "itself; datasets (distinct effect SNPs).\n\n"
              "| scenario | effect per ALT allele | largest r² | datasets | hapshare two-sided | PLINK QFAM |\n"
              "|---|---|---|---|---|---|\n"
              "| typed | +0.4 | < 0.5 | 1 (1) | 1.000 (0.025–1.000) | 1.000 (0.025–1.000) |\n"
              "| typed | +0.4 | 0.5 to < 0.8 | 0 (0) | – | – |\n"
              "| typed | +0.4 | ≥ 0.8 | 1 (1) | 0.000 (0.000–0.975) | 0.000 (0.000–0.975) |\n"
              "| typed | -0.4 | < 0.5 | 1 (1) | 1.000 (0.025–1.000) | 1.000 (0.025–1.000) |\n"
              "| typed | -0.4 | 0.5 to < 0.8 | 0 (0) | – | – |\n"
              "| typed | -0.4 | ≥ 0.8 | 1 (1) | 1.000 (0.025–1.000) | 0.000 (0.000–0.975) |\n");
}

// Scans without an effect: a scan counts once when any window reaches α,
// by its smallest p-value of each kind; failed windows count for nothing.
TEST(ValidateSummary, ScanWideCalibrationCountsScans) {
    temp_dir dir;
    // (p_two_sided, p_scan_upper, p_scan_two_sided) of each scan's two windows.
    const std::vector<std::vector<std::array<double, 3>>> scans = {
        {{0.001, 0.2, 0.04}, {0.5, 0.9, 0.9}},     // scan-wide two-sided <= 0.05
        {{0.02, 0.008, 0.3}, {0.6, 0.9, 0.9}},     // upper <= 0.01; own 0.02, Bonferroni 0.04
        {{0.3, 0.5, 0.5}, {0.2, 0.6, 0.6}},        // nothing
        {{0.04, 0.5, 0.5}, {0.0001, 0.9, 0.009}},  // own <= 0.01, Bonferroni 0.0002; two-sided <= 0.01
    };
    // Writes each scan as a numbered subdirectory of scans, which is how the program tells one
    // scan from another.
    for (std::size_t k = 0; k < scans.size(); ++k) {
        std::vector<scan::window_row> rows;
        for (std::size_t w = 0; w < scans[k].size(); ++w) {
            // The row is filled by position, so the three varying values must keep the order
            // p_two_sided, p_scan_upper, p_scan_two_sided. The other numbers are the same in every
            // window.
            scan::window_row r{"20", static_cast<int>(w) + 1, "rs1", "rs2", 100, 200, 2, 50, 3, 0.5, 0.5,
                               scans[k][w][0], scans[k][w][1], scans[k][w][2], "ok"};
            rows.push_back(r);
        }
        // The failed window carries p-values of 0. Scan 2 has nothing else at or below α, so if
        // failed rows were counted, every count expected below would rise by one. It also makes
        // this the scan with 3 windows.
        if (k == 2) rows.push_back({"20", 3, "rs1", "rs2", 100, 200, 2, 50, 0, 0, 0, 0, 0, 0, "failed: too large"});
        std::filesystem::create_directories(dir.path() / "scans" / std::to_string(k));
        // The scanner's own table writer produces the text, which keeps the test data in the
        // format the scanner really writes.
        dir.write("scans/" + std::to_string(k) + "/windows.tsv", scan::windows_table_text(rows));
    }
    const program_result r = run_summary(dir, "--scan-null scans");
    // Without a successful run the searches below would fail one after another with no more to
    // tell, so the test stops here and prints the output.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("4 scans without an effect, 2 to 3 windows each (1 failed in all)"), std::string::npos)
        << r.out;
    // By scan, the smallest p_scan_two_sided are 0.04, 0.3, 0.5 and 0.009, so 2 count at 0.05. The
    // smallest own values are 0.001, 0.02, 0.2 and 0.0001; times 2 windows, the first, second and
    // fourth are still at most 0.05, so the Bonferroni count stays at 3.
    for (const char* row : {"| p_scan_two_sided | 2 | 0.500 ", "| p_scan_upper | 1 | 0.250 ",
                                   "| windows' own p_two_sided, uncorrected | 3 | 0.750 ",
                                   "| windows' own p_two_sided × windows (Bonferroni) | 3 | 0.750 "})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    // At 0.01: two-sided once (scan 3), upper once (scan 1), own and Bonferroni twice (scans 0 and 3).
    EXPECT_NE(r.out.find("| p_scan_two_sided | 2 | 0.500 (0.068–0.932) | no | 1 | 0.250 "), std::string::npos)
        << r.out;
    // An unreadable table must end the run with status 1, the code for faulty data; status 2 is
    // kept for wrong usage.
    std::filesystem::create_directories(dir.path() / "bad/0");
    dir.write("bad/0/windows.tsv", "not a table\n");
    EXPECT_EQ(run_summary(dir, "--scan-null bad").status, 1);
}

// A hand-made scan power study. Five markers around the causal SNP C (panel
// SNP 25 of the bundled panel, marker 6 of `weak`'s window): C - 2000,
// C - 1000, C, C + 1000 and C + 60000. Each dataset holds two scans: windows
// of 3 moved by 2 (markers 1-3 and 3-5) and one window of all 5.
struct hand_window {
    // The window covers markers first to first + count - 1, which must lie within 1 to 5.
    int first, count;  // 1-based first marker, markers
    // The scan-wide p-value comes before the window's own one, the reverse of their order in
    // scan::window_row.
    double p_scan_two_sided, p_two_sided;
    // One value per marker of the window, starting at its first marker: in a window starting at
    // marker 3, element 0 belongs to marker 3. There must be at least `count` of them.
    std::vector<double> statistics;
};

// Writes one scan as a pair of tables, windows.tsv and markers.tsv, linked by the window number.
// `path` names the dataset and the scan inside it, such as "null/1/a". The ranges of the windows
// are not checked, so a window past marker 5 would read beyond the offsets.
void hand_scan(const temp_dir& dir, const std::string& path, long long causal,
               const std::vector<hand_window>& windows) {
    // Positions relative to the causal SNP, indexed by marker number minus 1; marker 3 is the
    // causal SNP itself.
    const long long offsets[] = {-2000, -1000, 0, 1000, 60000};
    std::vector<scan::window_row> rows;
    std::vector<scan::marker_row> markers;
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const hand_window& h = windows[w];
        const int number = static_cast<int>(w) + 1;
        // The last marker is first + count - 1, and its offset index is one less. A window of 3
        // from marker 3 runs from rs3 at offsets[2] = 0 to rs5 at offsets[4] = 60000. Both ends
        // belong to the window, so it still spans the causal SNP.
        rows.push_back({"20", number, "rs" + std::to_string(h.first), "rs" + std::to_string(h.first + h.count - 1),
                        causal + offsets[h.first - 1], causal + offsets[h.first + h.count - 2], h.count, 10, 4, 0.5,
                        0.5, h.p_two_sided, 0.5, h.p_scan_two_sided, "ok"});
        // A marker shared by overlapping windows gets a row in each, with its own statistic there.
        // Marker 3 thus appears twice in a scan with windows of 3 moved by 2.
        for (int i = 0; i < h.count; ++i)
            markers.push_back({"20", "rs" + std::to_string(h.first + i), causal + offsets[h.first + i - 1], number,
                               i + 1, h.statistics[static_cast<std::size_t>(i)], 0.5, 0.5, 1});
    }
    std::filesystem::create_directories(dir.path() / path);
    dir.write(path + "/windows.tsv", scan::windows_table_text(rows));
    dir.write(path + "/markers.tsv", scan::markers_table_text(markers));
}

// QFAM's two tables over the five markers: EMP1 and STAT of each.
void hand_qfam(const temp_dir& dir, const std::string& name, long long causal, const std::vector<double>& emp1,
               const std::vector<double>& stat) {
    // Must equal the offsets in hand_scan, or the distances for QFAM and for the scans would refer
    // to different markers.
    const long long offsets[] = {-2000, -1000, 0, 1000, 60000};
    std::string within = " CHR SNP BP A1 TEST NIND BETA STAT RAW_P\n", perm = " CHR SNP EMP1 NP\n";
    // Both vectors need five values, one per marker. The two tables are built in the same loop
    // because read_qfam_snps refuses tables whose SNPs differ or come in another order.
    for (std::size_t k = 0; k < 5; ++k) {
        const std::string snp = "rs" + std::to_string(k + 1);
        within += " 20 " + snp + " " + std::to_string(causal + offsets[k]) + " 2 WITH 30 0.1 " +
                  shortest_real_text(stat[k]) + " 0.5\n";
        perm += " 20 " + snp + " " + shortest_real_text(emp1[k]) + " 100000\n";
    }
    // No directory is created here, so the dataset must already exist from an earlier call for it.
    dir.write(name + "/qfam.qfam.within", within);
    dir.write(name + "/qfam.qfam.within.perm", perm);
}

TEST(ValidateSummary, ScanPowerAgainstQfamOnHandMadeScans) {
    // Index 24 is panel SNP 25, marker 6 of a window starting at SNP 20. The run-info files
    // identify the causal SNP by that start and marker number, so the hand-made positions have to
    // be centred on this SNP's real position for the distances to come out as planned.
    const long long c = simulate::read_panel(simulate::default_panel_path()).snps[24].base_pair;
    temp_dir dir;
    // Creates the dataset directory along with its run-info.txt, and is therefore called first for
    // every dataset.
    const auto info = [&](const std::string& name, const std::string& command) {
        std::filesystem::create_directories(dir.path() / name);
        dir.write(name + "/run-info.txt", "command (regenerates these files):\n  hapshare-simulate " + command + "\n");
    };
    // Neither list lets QFAM detect: over five SNPs, 5 × 0.5 is capped at 1 and 5 × 0.1 is 0.5.
    // `flat` also serves as a list of equal STAT values.
    const std::vector<double> flat = {0.5, 0.5, 0.5, 0.5, 0.5}, none = {0.1, 0.1, 0.1, 0.1, 0.1};
    // Without an effect: the first dataset detects with windows of 3 and with QFAM.
    info("null/1", "--seed 1");
    // 0.04 is at most 0.05, so the scan detects; its own smallest value also passes after
    // correction, as 2 × 0.01 = 0.02.
    hand_scan(dir, "null/1/a", c, {{1, 3, 0.04, 0.01, {0.3, 0.1, 0.2}}, {3, 3, 0.6, 0.3, {0.2, 0.1, 0.1}}});
    hand_scan(dir, "null/1/b", c, {{1, 5, 0.2, 0.1, {0.3, 0.1, 0.2, 0.1, 0.1}}});
    // 5 × 0.0001 = 0.0005 becomes the level at which QFAM errs as often as windows of 3 do, in 1
    // of the 2 datasets. Windows of 5 detect in neither, and a level of 0.0005 would already
    // detect in one, so QFAM's level for them drops to 0.
    hand_qfam(dir, "null/1", c, {0.2, 0.0001, 0.5, 0.5, 0.5}, flat);
    info("null/2", "--seed 2");
    hand_scan(dir, "null/2/a", c, {{1, 3, 0.5, 0.2, {0.1, 0.1, 0.1}}, {3, 3, 0.6, 0.3, {0.1, 0.1, 0.1}}});
    hand_scan(dir, "null/2/b", c, {{1, 5, 0.7, 0.4, {0.1, 0.1, 0.1, 0.1, 0.1}}});
    hand_qfam(dir, "null/2", c, flat, flat);
    // +0.4, dataset 1: every method detects; the scans place it (top marker C),
    // QFAM's top SNP lies 60 kb away.
    info("plus/1", weak + " --effect 0.4");
    // The first window wins with 0.001 against 0.01, and its largest |statistic| is 0.6 at its
    // third marker, C. The sign must be dropped before comparing, or 0.3 at C - 1000 would win.
    hand_scan(dir, "plus/1/a", c, {{1, 3, 0.001, 0, {0.2, 0.3, -0.6}}, {3, 3, 0.01, 0, {-0.5, 0.1, 0.2}}});
    hand_scan(dir, "plus/1/b", c, {{1, 5, 0.002, 0, {0.2, 0.3, -0.6, 0.1, 0.2}}});
    // The smallest EMP1 belongs to marker 5 and gives 5 × 0.00001 = 0.00005, so QFAM detects but
    // places the effect 60 kb away, beyond both distance limits. The 0.001 at C itself does not
    // help it.
    hand_qfam(dir, "plus/1", c, {0.5, 0.5, 0.001, 0.5, 0.00001}, {0.1, 0.1, 3, 0.1, 4});
    // +0.4, dataset 2: windows of 3 tie at 0.001; the second has the larger
    // |statistic|, at C + 60000: its window spans C, its marker is 60 kb off.
    info("plus/2", weak + " --effect 0.4");
    // With the distance 0 from dataset 1 and 60 kb from this one, the median for windows of 3 is
    // 30.0 kb over 2 datasets. It also separates the two measures of placement: the spanning rate
    // is 2 of 2, the rate within 50 kb 1 of 2.
    hand_scan(dir, "plus/2/a", c, {{1, 3, 0.001, 0, {0.2, 0.3, 0.5}}, {3, 3, 0.001, 0, {0.5, 0.1, -0.7}}});
    hand_scan(dir, "plus/2/b", c, {{1, 5, 0.3, 0.1, {0.1, 0.1, 0.1, 0.1, 0.1}}});
    hand_qfam(dir, "plus/2", c, flat, flat);
    // -0.4, dataset 1: the one window of 5 detects (top marker C - 1000), and
    // QFAM's tie at EMP1 goes to the larger |STAT|, at C.
    info("minus/1", weak + " --effect -0.4");
    // The window's own 0.05 is not enough after correction, since 2 × 0.05 = 0.1, so windows of 3
    // miss this dataset by both criteria.
    hand_scan(dir, "minus/1/a", c, {{1, 3, 0.2, 0.05, {0.1, 0.2, 0.1}}, {3, 3, 0.3, 0.1, {0.1, 0.1, 0.1}}});
    // A statistic of -0.4 at the second marker puts the top marker at C - 1000, reported as 1.0
    // kb.
    hand_scan(dir, "minus/1/b", c, {{1, 5, 0.01, 0.001, {0.1, -0.4, 0.3, 0.1, 0.1}}});
    // |-5| beats 2 at equal EMP1, so the distance is 0.0 kb. As windows of 3 miss this dataset and
    // QFAM does not, it is the one pair that favours QFAM.
    hand_qfam(dir, "minus/1", c, {0.5, 0.00001, 0.00001, 0.5, 0.5}, {0.1, 2, -5, 0.1, 0.1});
    // -0.4, dataset 2: windows of 3 detect, at C - 2000.
    info("minus/2", weak + " --effect -0.4");
    hand_scan(dir, "minus/2/a", c, {{1, 3, 0.03, 0.001, {0.4, 0.2, 0.1}}, {3, 3, 0.4, 0.1, {0.1, 0.1, 0.1}}});
    // The scan-wide p-value 0.09 misses, yet the window's own 0.02 × 1 window passes. This makes
    // the Bonferroni row for windows of 5 read 2 of 2 at -0.4, where the scan-wide row reads 1 of
    // 2.
    hand_scan(dir, "minus/2/b", c, {{1, 5, 0.09, 0.02, {0.4, 0.2, 0.1, 0.1, 0.1}}});
    hand_qfam(dir, "minus/2", c, none, flat);

    // The datasets in null set the family-wise error and QFAM's matching levels; the two groups
    // labelled typed are then measured against them.
    const program_result r =
        run_summary(dir, "--scan-power null null --scan-power typed plus --scan-power typed minus");
    EXPECT_EQ(r.status, 0) << r.out;
    // The span of 62 kb is the distance from C - 2000 to C + 60000. Every rate is out of 2
    // datasets, so just three intervals occur: 0 of 2, 1 of 2 and 2 of 2.
    EXPECT_EQ(
        r.out,
        "Scan power against PLINK: 2 datasets per scenario, each scanned with window 3, step 2; window 5 (markers); "
        "the scanned markers span a median of 62 kb (62 to 62 kb). Rates with exact (Clopper–Pearson) 95% intervals.\n"
        "\n"
        "Detection: the share of datasets with a p-value of at most 0.05 somewhere; QFAM also at each scan's "
        "family-wise error, its level set on the datasets without an effect so that it detects there as often as the "
        "scan does, but no more.\n"
        "\n"
        "| detects | no effect (family-wise error) | typed, +0.4 | typed, -0.4 |\n"
        "|---|---|---|---|\n"
        "| hapshare-scan, window 3, step 2: p_scan_two_sided ≤ 0.05 | 0.500 (0.013–0.987) | 1.000 (0.158–1.000) | "
        "0.500 (0.013–0.987) |\n"
        "| hapshare-scan, window 5: p_scan_two_sided ≤ 0.05 | 0.000 (0.000–0.842) | 0.500 (0.013–0.987) | 0.500 "
        "(0.013–0.987) |\n"
        "| hapshare-scan, window 3, step 2: own p_two_sided × windows ≤ 0.05 (Bonferroni) | 0.500 (0.013–0.987) | "
        "1.000 (0.158–1.000) | 0.500 (0.013–0.987) |\n"
        "| hapshare-scan, window 5: own p_two_sided × windows ≤ 0.05 (Bonferroni) | 0.000 (0.000–0.842) | 0.500 "
        "(0.013–0.987) | 1.000 (0.158–1.000) |\n"
        "| PLINK QFAM: min(1, 5 × smallest EMP1) ≤ 0.05 | 0.500 (0.013–0.987) | 0.500 (0.013–0.987) | 0.500 "
        "(0.013–0.987) |\n"
        // One of the two datasets without an effect detects at windows of 3:
        // QFAM's level is that dataset's p; none does at 5: a level of 0.
        "| PLINK QFAM, p ≤ 0.0005 (the family-wise error of window 3, step 2) | 0.500 (0.013–0.987) | 0.500 "
        "(0.013–0.987) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM, p ≤ 0.0000 (the family-wise error of window 5) | 0.000 (0.000–0.842) | 0.000 (0.000–0.842) | "
        "0.000 (0.000–0.842) |\n"
        "\n"
        "Detection and placement: the share of datasets in which the effect is detected and the top window spans the "
        "causal SNP, or the top marker (QFAM: the SNP with the smallest EMP1, ties by the largest |STAT|) lies within "
        "50 kb (10 kb) of it.\n"
        "\n"
        "| detects and places | typed, +0.4 | typed, -0.4 |\n"
        "|---|---|---|\n"
        "| hapshare-scan, window 3, step 2: the top window spans the causal SNP | 1.000 (0.158–1.000) | 0.500 "
        "(0.013–0.987) |\n"
        "| hapshare-scan, window 5: the top window spans the causal SNP | 0.500 (0.013–0.987) | 0.500 (0.013–0.987) |\n"
        "| hapshare-scan, window 3, step 2: the top marker within 50 kb | 0.500 (0.013–0.987) | 0.500 (0.013–0.987) |\n"
        "| hapshare-scan, window 5: the top marker within 50 kb | 0.500 (0.013–0.987) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM: the top SNP within 50 kb | 0.000 (0.000–0.842) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM, p ≤ 0.0005 (the family-wise error of window 3, step 2): the top SNP within 50 kb | 0.000 "
        "(0.000–0.842) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM, p ≤ 0.0000 (the family-wise error of window 5): the top SNP within 50 kb | 0.000 (0.000–0.842) "
        "| 0.000 (0.000–0.842) |\n"
        "| hapshare-scan, window 3, step 2: the top marker within 10 kb | 0.500 (0.013–0.987) | 0.500 (0.013–0.987) "
        "|\n"
        "| hapshare-scan, window 5: the top marker within 10 kb | 0.500 (0.013–0.987) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM: the top SNP within 10 kb | 0.000 (0.000–0.842) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM, p ≤ 0.0005 (the family-wise error of window 3, step 2): the top SNP within 10 kb | 0.000 "
        "(0.000–0.842) | 0.500 (0.013–0.987) |\n"
        "| PLINK QFAM, p ≤ 0.0000 (the family-wise error of window 5): the top SNP within 10 kb | 0.000 (0.000–0.842) "
        "| 0.000 (0.000–0.842) |\n"
        "\n"
        "Paired with PLINK QFAM on the same datasets: datasets where only hapshare-scan succeeds / only QFAM does "
        "(exact McNemar p).\n"
        "\n"
        "| against QFAM | typed, +0.4 | typed, -0.4 |\n"
        "|---|---|---|\n"
        "| window 3, step 2: detects | 1 / 0 (p = 1.000) | 1 / 1 (p = 1.000) |\n"
        "| window 3, step 2: detects, top marker within 50 kb | 1 / 0 (p = 1.000) | 1 / 1 (p = 1.000) |\n"
        "| window 5: detects | 0 / 0 (p = 1.000) | 0 / 0 (p = 1.000) |\n"
        "| window 5: detects, top marker within 50 kb | 1 / 0 (p = 1.000) | 0 / 0 (p = 1.000) |\n"
        "\n"
        "Direction of the effect, paired by seed:\n"
        "\n"
        "- typed, detected at +0.4 only / at -0.4 only: window 3, step 2: 1 / 0 (p = 1.000); window 5: 0 / 0 (p = "
        "1.000); PLINK QFAM: 0 / 0 (p = 1.000).\n"
        "\n"
        "Distance from the causal SNP where the effect is detected: the median in kb (datasets detected).\n"
        "\n"
        "| top marker | typed, +0.4 | typed, -0.4 |\n"
        "|---|---|---|\n"
        "| hapshare-scan, window 3, step 2 | 30.0 (2) | 2.0 (1) |\n"
        "| hapshare-scan, window 5 | 0.0 (1) | 1.0 (1) |\n"
        "| PLINK QFAM: the top SNP | 60.0 (1) | 0.0 (1) |\n");
}

// Each group below breaks one rule, so that a run on it can fail for one reason.
TEST(ValidateSummary, RefusesInconsistentGroupsAndBadUsage) {
    temp_dir dir;
    // The two datasets of one power group have opposite effects and cannot be pooled into one
    // rate.
    dataset(dir, "mixed/a", "0.1", "0.9", "0.2", "", weak + " --effect 0.4");
    dataset(dir, "mixed/b", "0.1", "0.9", "0.2", "", weak + " --effect -0.4");
    // One dataset has a QFAM table and the other does not, which would leave the QFAM rate with a
    // different number of datasets than the others.
    dataset(dir, "partial/a", "0.1", "0.9", "0.2", "0.01", "");
    dataset(dir, "partial/b", "0.1", "0.9", "0.2", "", "");
    dataset(dir, "effect/a", "0.1", "0.9", "0.2", "", weak + " --effect 0.4");
    dataset(dir, "noinfo/a", "0.1", "0.9", "0.2", "", "");
    // The group directory exists and holds a file but no subdirectory, so it is the lack of
    // datasets that is tested, not a missing path.
    std::filesystem::create_directories(dir.path() / "empty");
    dir.write("empty/.keep", "");
    // Scan power datasets: one without a scan, one of other scan settings,
    // one without an effect where one is needed.
    const long long c = 2100000;
    // All four get a command without an effect. noscan/a receives nothing more, so it stays a
    // dataset with no scan in it.
    for (const char* name : {"noscan/a", "settings/a", "settings/b", "noeffect/a"}) {
        std::filesystem::create_directories(dir.path() / name);
        dir.write(std::string(name) + "/run-info.txt", "command:\n  hapshare-simulate --seed 1\n");
    }
    // Windows starting at markers 1 and 3 are read as window 3, step 2; the single window of 5 in
    // settings/b has no step to derive, which is why its message names none.
    hand_scan(dir, "settings/a/w", c, {{1, 3, 0.5, 0.5, {0.1, 0.1, 0.1}}, {3, 3, 0.5, 0.5, {0.1, 0.1, 0.1}}});
    hand_scan(dir, "settings/b/w", c, {{1, 5, 0.5, 0.5, {0.1, 0.1, 0.1, 0.1, 0.1}}});
    hand_scan(dir, "noeffect/a/w", c, {{1, 5, 0.5, 0.5, {0.1, 0.1, 0.1, 0.1, 0.1}}});
    // Arguments, exit status and complete output of each case. Status 1 stands for data that
    // cannot be summarised and status 2 for a wrong command line; usage messages begin with the
    // program's name, data messages with the path concerned.
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"--scan-power null noscan", 1, "noscan/a holds no scan (a subdirectory with windows.tsv)\n"},
        {"--scan-power null settings", 1, "settings/b holds scans of window 5, where settings/a holds window 3, step 2\n"},
        {"--scan-power x noeffect", 1, "noeffect/a: a power dataset needs an effect at a SNP; run-info.txt gives none\n"},
        {"--power x mixed", 1, "mixed mixes effects: mixed/a has 0.4, mixed/b has -0.4\n"},
        {"--null partial", 1, "partial: partial/b has no qfam.qfam.within.perm, while others in the group have one\n"},
        {"--null effect", 1, "effect: a null dataset has an effect (0.4 in effect/a)\n"},
        {"--power x noinfo", 1, "noinfo/a/run-info.txt is missing: a power dataset's effect is read from it\n"},
        {"--null empty", 1, "empty holds no dataset directories\n"},
        {"", 2,
         "hapshare-validate-summary: name datasets with --null DIR, --power LABEL DIR, --scan-null DIR or --scan-power "
         "LABEL DIR (see --help)\n"},
        {"--power x", 2, "hapshare-validate-summary: --power needs two values (see --help)\n"},
        {"--nul x", 2, "hapshare-validate-summary: unknown option \"--nul\" (see --help)\n"},
    };
    for (const auto& [arguments, status, message] : cases) {
        // All cases share one directory. The captured output lands beside the groups, not inside
        // one, so a run leaves the datasets of the next unchanged.
        const program_result r = run_summary(dir, arguments);
        EXPECT_EQ(r.status, status) << arguments;
        // Equality with the message alone also shows that nothing of a report was printed before
        // the refusal.
        EXPECT_EQ(r.out, message) << arguments;
    }
}

}  // namespace
}  // namespace hapshare::validate
