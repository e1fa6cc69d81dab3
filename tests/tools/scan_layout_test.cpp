// Where a scan's windows lie, the order of its chromosomes, the windows'
// directory names, the scan's own files (the plan and a window's summary)
// read back as written and refused when damaged, and the markers' checks
// made in pieces side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "prepare/prepare_input.h"
#include "prepare/run_markers.h"
#include "scan_driver/scan_layout.h"
#include "scan_driver/scan_plan.h"
#include "scan_driver/window_layout.h"
#include "scan_driver/window_summary.h"
#include "test_support.h"
#include "tools/prepare_filesets.h"

namespace hapshare::scan {
namespace {

// Each span is a first marker, counted from 0, and a number of markers. Windows start at multiples
// of the step as long as they fit, and if the last one stops short, one more is set to end at the
// last marker. With 37 markers, size 20 and step 10, a start at 20 would end at 40, so the last
// window starts at 37 - 20 = 17. With 30 markers the window from 10 ends exactly at 30 and nothing
// is added.
TEST(ScanLayout, WindowsStepAlongAndTheLastEndsAtTheLastMarker) {
    const struct {
        int markers, size, step;
        std::vector<window_span> expected;
    } cases[] = {
        {20, 20, 10, {{0, 20}}},
        {30, 20, 10, {{0, 20}, {10, 20}}},
        {25, 20, 10, {{0, 20}, {5, 20}}},            // the last overlaps its neighbour more
        {37, 20, 10, {{0, 20}, {10, 20}, {17, 20}}},
        {10, 4, 4, {{0, 4}, {4, 4}, {6, 4}}},
        {12, 4, 4, {{0, 4}, {4, 4}, {8, 4}}},
        {5, 1, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {7, 3, 2, {{0, 3}, {2, 3}, {4, 3}}},
        {8, 3, 2, {{0, 3}, {2, 3}, {4, 3}, {5, 3}}},
        {9, 9, 1, {{0, 9}}},
        {13, 0, 0, {{0, 13}}},                       // --window all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lay_out_windows(c.markers, c.size, c.step), c.expected)
            << c.markers << " markers, window " << c.size << ", step " << c.step;
        // Every marker lies in a window, and every window within the markers.
        std::vector<int> covered(static_cast<std::size_t>(c.markers), 0);
        // The call to at() throws for a marker outside the range, which checks the windows'
        // bounds; the count of zeros then checks that no marker was left out.
        for (const window_span& w : lay_out_windows(c.markers, c.size, c.step))
            for (int j = w.first; j < w.first + w.count; ++j) ++covered.at(static_cast<std::size_t>(j));
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 0), 0);
    }
}

// Names that are all digits after an optional "chr" come first, by number; "1" and "chr1" share a
// number and the name settles their order. The rest go by name with the "chr" left off: "chr2a"
// sorts as "2a" ahead of "MT", where its full spelling would put it after "Y".
TEST(ScanLayout, ChromosomesInNumberOrderThenByName) {
    std::vector<std::string> names = {"X", "chr10", "2", "MT", "chr2a", "1", "Y", "01x", "9", "chr1", "22", "0"};
    std::sort(names.begin(), names.end(), chromosome_before);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "chr1", "2", "9", "chr10", "22", "01x", "chr2a", "MT", "X",
                                               "Y"}));
    // std::sort needs an order in which no name comes before itself.
    EXPECT_FALSE(chromosome_before("20", "20"));
    // Leading zeros do not count: this is 3 against 21, though as text "0021" would come first.
    EXPECT_TRUE(chromosome_before("3", "0021"));
    EXPECT_TRUE(chromosome_before("99999999999999999999", "100000000000000000000"));  // beyond 64 bits
}

// Characters unfit for a directory name become a percent sign and their hexadecimal code, so "*"
// gives %2A. The percent sign has to be encoded too, or "a%2Fb" and "a/b" would share a directory.
// In ".." it is enough to encode the leading dot, since the name is then no longer a special one.
TEST(ScanLayout, WindowDirectoryNamesAreSafeAndDistinct) {
    EXPECT_EQ(window_directory_name("20", 1, 4), "20-0001");
    EXPECT_EQ(window_directory_name("chrX", 12345, 5), "chrX-12345");
    EXPECT_EQ(window_directory_name("HLA-A*01:01", 3, 4), "HLA-A%2A01%3A01-0003");
    EXPECT_EQ(window_directory_name("..", 1, 4), "%2E.-0001");
    EXPECT_EQ(window_directory_name("a/b", 1, 4), "a%2Fb-0001");
    EXPECT_NE(window_directory_name("a%2Fb", 1, 4), window_directory_name("a/b", 1, 4));
    // Numbers are padded to at least four digits and to more once they need them, so that
    // directory names of one chromosome sort in window order.
    EXPECT_EQ(window_number_digits(1), 4);
    EXPECT_EQ(window_number_digits(9999), 4);
    EXPECT_EQ(window_number_digits(10000), 5);
}

// The plan holds cases that a line-based file could get wrong: a path with a space, an empty
// report line, and two markers at one position. Its settings come from the options through
// scan_settings, so the tests can go back from the settings to the options. The tests count on its
// three windows, its replicate count of 5000 and its window size of 15.
scan_plan example_plan() {
    scan_options options;
    options.input.kind = prepare::input_kind::vcf;
    options.input.vcf_file = "/data/my scan/all.vcf.gz";
    options.input.fam_file = "/data/all.fam";
    options.input.vcf_ids = prepare::vcf_sample_ids::fid_iid;
    options.input.pheno_file = "/data/pheno.txt";
    options.input.pheno_name = "bmi";
    options.input.chromosomes = {"20", "X"};
    options.input.strict = true;
    options.input.replicates = 5000;
    options.input.merge = true;
    options.input.cutoff = 0.1;
    options.input.centre = false;
    options.window = 15;
    options.step = 5;
    scan_plan plan;
    plan.version = "0.9.0";
    plan.command_line = "hapshare-scan --vcf 'my scan/all.vcf.gz' --out s";
    plan.directory = "/data";
    plan.settings = scan_settings(options);
    plan.inputs = {{"/data/my scan/all.vcf.gz", 123456, std::string(32, 'a')}, {"/data/all.fam", 99, std::string(32, 'b')}};
    plan.family_count = 200;
    plan.child_count = 523;
    plan.markers_read = 40;
    plan.markers_scanned = 38;
    plan.report = {"read 800 persons ...", "", "dropped 2 markers at which no written person is typed: rs1, rs2"};
    plan.seconds = {{"checksums", 0.5}, {"reading", 1.25}};
    plan.chromosomes = {{"20", {{"rs1", 100}, {"rs2", 100}, {"rs3", 250}}, {{"20-0001", 1, {0, 2}}, {"20-0002", 2, {1, 2}}}},
                        {"X", {{"rsX", 7}}, {{"X-0001", 1, {0, 1}}}}};
    return plan;
}

TEST(ScanPlanFile, ReadsBackAsWrittenAndGivesItsOptionsBack) {
    const scan_plan plan = example_plan();
    const scan_plan back = parse_plan("scan.plan", plan_text(plan));
    // Comparing the whole text also covers the fields not compared one by one below, such as the
    // version, the counts and the seconds.
    EXPECT_EQ(plan_text(back), plan_text(plan));
    EXPECT_EQ(back.settings, plan.settings);
    EXPECT_EQ(back.inputs, plan.inputs);
    EXPECT_EQ(back.chromosomes, plan.chromosomes);
    EXPECT_EQ(back.report, plan.report);
    EXPECT_EQ(back.window_count(), 3);
    EXPECT_EQ(find_window(back, "20-0002").window->span, (window_span{1, 2}));
    // An unknown name gives a null window, not a stop, so a caller has to test the pointer before
    // using it.
    EXPECT_EQ(find_window(back, "20-0003").window, nullptr);

    // The way back from settings to options must lose nothing: turning the options into settings
    // again gives the same list, and 0.1 returns as the same double.
    const scan_options o = options_from_settings(back.settings);
    EXPECT_EQ(scan_settings(o), plan.settings);
    EXPECT_EQ(o.input.vcf_file, "/data/my scan/all.vcf.gz");
    EXPECT_EQ(o.input.chromosomes, (std::vector<std::string>{"20", "X"}));
    EXPECT_EQ(o.input.cutoff, 0.1);
    EXPECT_EQ(o.window, 15);
    EXPECT_FALSE(o.input.centre);
}

TEST(ScanPlanFile, DamagedOrCutShortIsRefused) {
    const std::string text = plan_text(example_plan());
    // A text that parses without a stop gives "no stop", so each check below demands that the
    // parser refused.
    const auto fails = [](const std::string& damaged) {
        return hapshare::testing::stop_text([&] { (void)parse_plan("scan.plan", damaged); });
    };
    // The four characters are "end" and its newline. Without that closing line, a plan cut at a
    // line break could pass for a shorter one.
    EXPECT_NE(fails(text.substr(0, text.size() - 4)), "no stop");               // no "end"
    EXPECT_NE(fails(text.substr(0, text.find("window 20-0002"))), "no stop");  // cut in a chromosome
    EXPECT_NE(fails(text + "extra\n"), "no stop");
    std::string changed = text;
    // Both texts are 17 characters long and the new line is still a well-formed setting, so the
    // damage does not show in the plan's layout.
    changed.replace(changed.find("--replicates 5000"), 17, "--replicates 6000");
    EXPECT_NE(fails(changed).find("the plan is damaged"), std::string::npos) << fails(changed);
    EXPECT_NE(fails("something else\n").find("is not a scan plan of this program"), std::string::npos);
}

TEST(ScanPlanFile, DifferenceNamesWhatChanged) {
    const scan_plan plan = example_plan();
    // An empty text means that the settings and input files agree with the plan.
    EXPECT_EQ(plan_difference(plan, plan.settings, plan.inputs), "");
    scan_options o = options_from_settings(plan.settings);
    // In the messages "there" is the stored plan and "here" the settings passed in, so the order
    // of the arguments matters.
    o.window = 20;
    EXPECT_EQ(plan_difference(plan, scan_settings(o), plan.inputs), "--window is 15 there and 20 here");
    o = options_from_settings(plan.settings);
    // A switch has no value to quote, so the message says given or not given in place of two
    // values.
    o.input.strict = false;
    EXPECT_EQ(plan_difference(plan, scan_settings(o), plan.inputs), "--strict is given there and not given here");
    std::vector<input_file> inputs = plan.inputs;
    // Only the size changes, from 99 to 100, while the checksum stays the same, so a different
    // size alone counts as a changed file.
    inputs[1].size = 100;
    EXPECT_NE(plan_difference(plan, plan.settings, inputs).find("the input file /data/all.fam has changed since"),
              std::string::npos);
}

TEST(WindowSummaryFile, ReadsBackExactlyAndRefusesDamage) {
    window_summary s;
    s.plan = "0123abcd";
    s.window = "20-0007";
    s.status = "ok";
    s.families = 150;
    s.markers = 2;
    s.haplotypes = 17;
    s.overall_upper = 1.0 / 3;
    s.overall_lower = 0.0005;
    // The negative zero is here for its sign, which == does not see; signbit checks it after
    // reading. Like 1/3 and 2/3, it needs an exact written form.
    s.statistic = {-0.0, 0.61237243569579447};
    s.p_upper = {0.1, 2.0 / 3};
    s.p_lower = {0.9, 1.0 / 3};
    s.seconds = 1.5;
    const std::string text = summary_text(s);
    const window_summary back = parse_summary("window.txt", text);
    EXPECT_EQ(summary_text(back), text);
    EXPECT_EQ(back.p_upper, s.p_upper);
    EXPECT_TRUE(std::signbit(back.statistic[0]));

    window_summary failed = s;
    // A failed window still has a readable summary: the status alone makes ran() false, even with
    // the numbers left in place.
    failed.status = "failed: Typing error of Mendelian inconsistency in 3th family";
    EXPECT_FALSE(parse_summary("window.txt", summary_text(failed)).ran());

    // In turn: the end cut off, the second marker missing, a family count changed to another valid
    // number of the same length, and text after the end.
    for (const std::string& damaged : {text.substr(0, text.size() - 2), text.substr(0, text.find("marker 2")),
                                       std::string(text).replace(text.find("150"), 3, "151"), text + "x\n"}) {
        EXPECT_THROW((void)parse_summary("window.txt", damaged), run_stop) << damaged;
    }
}


// One text for everything choose_run_markers gives, field by field.
std::string run_markers_text(const prepare::run_markers& r) {
    std::string t;
    // The space before each number keeps neighbours apart, so that 1 and 23 do not read the same
    // as 12 and 3.
    const auto number = [&t](long long n) {
        t += ' ';
        t += std::to_string(n);
    };
    for (const prepare::written_marker& m : r.markers) {
        t += "marker";
        number(m.source);
        for (int c : m.code_of) number(c);
        for (const std::string& l : m.letters) t += " " + l;
        // The bar marks where the letters end and the line numbers begin, as both lists vary in
        // length. Records keep their order in the text, so pieces joined in the wrong order show
        // up as a difference.
        t += " |";
        for (int l : m.untyped_lines) number(l);
        t += "\n";
    }
    for (const prepare::mendel_error& e : r.mendel_errors) {
        t += "error";
        number(e.family);
        number(e.marker);
        for (const prepare::allele_pair& p : e.genotypes) {
            number(p.a);
            number(p.b);
        }
        for (char u : e.untyped) t += u ? " u" : " -";
        t += "\n";
    }
    for (int j : r.untyped) {
        t += "untyped";
        number(j);
        t += "\n";
    }
    return t;
}

// The layout checks the markers in pieces side by side; joined, the pieces
// are the single call's result, whatever the number of pieces (one, a few,
// one per marker, more than the markers) and the order the markers come in.
TEST(ScanLayout, MarkerChecksInPiecesAreTheWholeCheck) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        prepare::testing::generated_fileset data = prepare::testing::generate_fileset(seed, 25, 37, 30);
        // Seeds 1 to 6 blank the markers with index 5 to 30 for every person, which gives the
        // untyped list something to hold.
        for (auto& person : data.genotypes) person[static_cast<std::size_t>(seed) * 5] = {-1, -1};  // nobody typed
        hapshare::testing::temp_dir dir;
        auto how = prepare::testing::random_spelling(data, seed + 100);
        prepare::testing::write_plink_binary(dir, "all", data, how);
        prepare::prepare_options o;
        o.kind = prepare::input_kind::plink_binary;
        o.prefix = "all";
        prepare::prepare_input in;
        // The prefix "all" is relative, so the files are read from within the temporary directory.
        hapshare::testing::in_directory(dir.path(), [&] { in = prepare::read_prepare_input(o); });
        std::vector<int> markers(in.source.genotypes.markers.size());
        // The markers run backwards, from the last index to 0, so a piece that took a marker's
        // place in the list for its index would give a different result.
        for (std::size_t j = 0; j < markers.size(); ++j) markers[j] = static_cast<int>(markers.size() - 1 - j);
        const prepare::run_markers whole = prepare::choose_run_markers(in, markers);
        // Without errors and untyped markers in the data, the comparison would pass without
        // testing how those lists are joined.
        ASSERT_FALSE(whole.mendel_errors.empty()) << seed;
        ASSERT_FALSE(whole.untyped.empty()) << seed;
        const std::string expected = run_markers_text(whole);
        // 36 pieces cannot share 37 markers evenly, and 100 pieces leave some with no marker at
        // all.
        for (const int parts : {1, 2, 3, 7, 36, 37, 100})
            EXPECT_EQ(run_markers_text(choose_run_markers_in_parts(in, markers, parts)), expected)
                << "seed " << seed << ", " << parts << " pieces";
    }
}

}  // namespace
}  // namespace hapshare::scan
