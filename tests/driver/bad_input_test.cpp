// Inputs the program must refuse: each case runs the real program on a
// modified copy of a small valid run and expects one line on standard output,
// exit status 1, no new file and every input file unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/small_run.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_program;
using testing::temp_dir;

// A pointer to the function, not its result: each use calls it for a fresh list of lines, which a
// case can edit without touching the next one.
const auto base_parameters = testing::small_run_parameters;
// Bound by reference, so nothing is copied while the globals are being initialised; cases edit
// copies of it.
const std::vector<std::string>& base_pedigree = testing::small_run_pedigree;
const auto join = testing::joined_lines;

// Sets up a special file in the run directory; false when this machine
// cannot make it (device nodes need root), and the case is skipped.
using setup_step = std::function<bool(const temp_dir&)>;

// One row of the table of refusals. The rows are filled by position and may stop early, leaving
// the later members at their defaults. A row that needs a setup step therefore has to spell out
// the data name first, which is why "ped.txt" is repeated in those rows.
struct bad_case {
    // Shown when an expectation fails. The loop below also compares it with one particular name,
    // so renaming that row means changing the loop too.
    const char* name;
    std::map<int, std::string> parameter_lines;  // line number -> new text ("<cut>" ends the file before it)
    std::map<int, std::string> pedigree_lines;
    // The whole of standard output including the final newline, compared exactly. The letters DIR
    // stand for the name of the case's own directory, which is not known until the case runs.
    std::string expected;
    std::string data_name = "ped.txt";  // where the pedigree is written
    // Runs after the ordinary files are written, so it may replace one of them. An empty function
    // tests as false, and the case then goes ahead without a setup step.
    setup_step setup = nullptr;
    // Pasted directly in front of the quoted program path, so a setting must end with a space, as
    // in "HAPSHARE_MEMORY_LIMIT=1G ".
    std::string environment = "";       // put before the program on its command line
};

// Runs the program in a prepared directory and checks that it refuses the input and leaves no
// trace. Everything the case needs, special files included, must exist before the call, because
// the directory as found here is the standard the final state is held to.
void expect_rejected(const temp_dir& dir, const std::string& expected, const std::string& name,
                     const std::string& environment = "") {
    const auto before = testing::snapshot(dir.path());
    // The single quotes keep a program path with spaces in one piece for the shell. Standard input
    // is /dev/null, so a run that wrongly got as far as waiting for Enter would meet the end of
    // the input instead of hanging the tests.
    const auto result = testing::run_shell(dir.path(), environment + "'" + HAPSHARE_BINARY + "' </dev/null");
    EXPECT_EQ(result.out, expected) << name;
    EXPECT_EQ(result.status, 1) << name;
    // Refusals are reported on standard output, so text on the error stream means the program
    // failed in some other way, or the shell itself complained.
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(testing::snapshot(dir.path()), before) << name << ": a file was written or changed";
    // Some cases aim an output at a link to /dev/null. A program that replaced its output files
    // instead of refusing them could, when run as root, turn the machine's own device into a
    // regular file, and this check would show it.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null")) << name;
}

// Makes a character device with major number 1, the Linux memory devices; the callers pass minor 3
// for the null device and 7 for the full one. Without the privilege mknod fails, the function
// returns false, and the case is skipped.
bool make_device(const temp_dir& dir, const std::string& name, unsigned minor) {
    return mknod((dir.path() / name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}
// Opening a pipe for reading normally blocks until a writer appears, so a program that opened it
// before looking at its type would hang here rather than fail. Making one needs no special
// privilege.
bool make_fifo(const temp_dir& dir, const std::string& name) { return mkfifo((dir.path() / name).c_str(), 0666) == 0; }
// The target is stored as plain text and need not exist, which is how the dangling-link case is
// made. A relative target is looked up from the directory holding the link, not from the current
// one.
bool make_link(const temp_dir& dir, const std::string& name, const std::string& target) {
    return symlink(target.c_str(), (dir.path() / name).c_str()) == 0;
}

// Runs every row of the table in a directory of its own. The allele counts in the messages can be
// checked by hand: n alleles make n(n+1)/2 genotypes, and two parents the square of that, so
// 200000 alleles give 20000100000 genotypes and 400004000010000000000 pairs. In the memory case,
// four parental haplotypes over two markers of 10 alleles give 10 to the power 8 groups.
TEST(BadInput, EveryRejectionNamesItsFileAndLine) {
    // Longer than Linux allows for a single name (255 bytes) or a whole path (4096), so opening it
    // fails whatever the directory holds.
    const std::string long_name(5000, 'x');
    const std::vector<bad_case> cases = {
        {"empty parameters", {{1, "<cut>"}}, {}, "parameters line 3: expected analysis_mode, found the end of the file\n"},
        {"truncated after marker count", {{10, "<cut>"}}, {},
         "parameters line 11: expected the marker positions, found the end of the file\n"},
        {"truncated before segment length", {{18, "<cut>"}}, {},
         "parameters line 20: expected segment_length, found the end of the file\n"},
        {"truncated before merge switch", {{22, "<cut>"}}, {},
         "parameters line 22: expected merge_switch, found the end of the file\n"},
        {"word for analysis mode", {{3, "two"}}, {}, "parameters line 3: expected analysis_mode (an integer), found \"two\"\n"},
        {"fraction for an integer", {{7, "0.5"}}, {}, "parameters line 7: expected trait_mode (an integer), found \"0.5\"\n"},
        {"empty value line", {{9, ""}}, {}, "parameters line 9: expected marker_count, found an empty line\n"},
        {"no markers", {{9, "0"}}, {}, "parameters line 9: marker_count must be at least 1, found 0\n"},
        {"negative markers", {{9, "-3"}}, {}, "parameters line 9: marker_count must be at least 1, found -3\n"},
        {"marker count beyond 32 bits", {{9, "3000000000"}}, {},
         "parameters line 9: expected marker_count (an integer), found \"3000000000\"\n"},
        {"a billion markers", {{9, "1000000000"}}, {},
         "parameters line 11: expected 1000000000 marker positions (marker_count), found 2\n"},
        {"too few positions", {{11, "100000"}}, {}, "parameters line 11: expected 2 marker positions (marker_count), found 1\n"},
        {"too many positions", {{11, "100000 200000 300000"}}, {},
         "parameters line 11: expected 2 marker positions (marker_count), found 3\n"},
        {"word among positions", {{11, "100000 far"}}, {}, "parameters line 11: expected the marker positions, found \"far\"\n"},
        {"nan position", {{11, "100000 nan"}}, {}, "parameters line 11: marker position 2 must be a finite number, found \"nan\"\n"},
        {"infinite position", {{11, "-inf 100"}}, {}, "parameters line 11: marker position 1 must be a finite number, found \"-inf\"\n"},
        {"decreasing positions", {{11, "200000 100000"}}, {},
         "parameters line 11: marker positions must not decrease, but marker 2 (100000) lies before marker 1 (200000)\n"},
        {"too few allele counts", {{13, "2"}}, {}, "parameters line 13: expected 2 allele counts (marker_count), found 1\n"},
        {"zero allele count", {{13, "2 0"}}, {}, "parameters line 13: the allele count of marker 2 must be at least 1, found 0\n"},
        {"no replicates", {{15, "0"}}, {}, "parameters line 15: replicate_count must be at least 1, found 0\n"},
        {"no persons", {{17, "0"}}, {}, "parameters line 17: person_count must be at least 1, found 0\n"},
        {"zero segment length", {{20, "0"}}, {}, "parameters line 20: segment_length must be at least 1, found 0\n"},
        {"merge without cut-off", {{22, "1"}}, {}, "parameters line 24: expected rare_cutoff, found the end of the file\n"},
        {"merge with word cut-off", {{22, "1"}, {24, "low"}}, {},
         "parameters line 24: expected rare_cutoff (a number), found \"low\"\n"},
        {"merge with nan cut-off", {{22, "1"}, {24, "nan"}}, {}, "parameters line 24: rare_cutoff must be a finite number, found \"nan\"\n"},
        {"one file name", {{5, "ped.txt"}}, {},
         "parameters line 5: expected the data file and the output file names, found only \"ped.txt\"\n"},
        {"output is the data file", {{5, "ped.txt ./ped.txt"}}, {},
         "parameters line 5: the output file ./ped.txt is the data file ped.txt; writing the report would overwrite it\n"},
        {"output is the parameters file", {{5, "ped.txt ../" + std::string("DIR") + "/parameters"}}, {},
         "parameters line 5: the output file ../DIR/parameters is the parameters file; writing the report would overwrite it\n"},
        {"output is the merged table", {{5, "ped.txt mergerare.txt"}, {22, "1"}, {24, "0.05"}}, {},
         "parameters line 5: the output file mergerare.txt is mergerare.txt, which merging overwrites with the merged table\n"},
        {"data file is the merged table", {{5, "mergerare.txt out.txt"}, {22, "1"}, {24, "0.05"}}, {},
         "parameters line 5: the data file mergerare.txt is mergerare.txt, which merging overwrites with the merged table\n",
         "mergerare.txt"},
        {"missing data file", {{5, "absent.txt out.txt"}}, {},
         "can't open the file absent.txt for reading in current directory\n"},
        {"directory as data file", {{5, "sub out.txt"}}, {}, "can't open the file sub for reading in current directory\n"},
        {"very long data file name", {{5, long_name + " out.txt"}}, {},
         "can't open the file " + long_name + " for reading in current directory\n"},
        {"output in a missing directory", {{5, "ped.txt absent/out.txt"}}, {},
         "can't write the file absent/out.txt: No such file or directory\n"},
        {"directory as output file", {{5, "ped.txt sub"}}, {}, "can't write the file sub: Is a directory\n"},
        {"results table is the data file",
         {{5, "out.pvalues.tsv out.txt"}},
         {},
         "parameters line 5: the results table out.pvalues.tsv, named after the output file out.txt, is the data file; "
         "writing it would overwrite it\n",
         "out.pvalues.tsv"},
        {"directory as results table", {{5, "ped.txt run.txt"}}, {}, "can't write the file run.pvalues.tsv: Is a directory\n"},
        // Found with the other outputs, before the reconstruction.
        {"directory as merged table", {{22, "1"}, {24, "0.05"}}, {}, "can't write the file mergerare.txt: Is a directory\n"},
        {"very long output file name", {{5, "ped.txt " + long_name}}, {},
         "can't write the file " + long_name + ": File name too long\n"},
        {"one person line too many", {{17, "6"}}, {},
         "ped.txt line 8: the file holds more than 6 person lines, but person_count in parameters is 6\n"},
        {"one person line too few", {{17, "8"}}, {},
         "ped.txt line 8: the file holds 7 person lines, but person_count in parameters is 8\n"},
        {"too few values", {}, {{4, "1 3 1 2 1.5 0 0 0"}},
         "ped.txt line 4: expected 9 values (4 identifiers, the trait and 2 x 2 alleles), found 8\n"},
        {"too many values", {}, {{4, "1 3 1 2 1.5 0 0 0 1 1"}},
         "ped.txt line 4: expected 9 values (4 identifiers, the trait and 2 x 2 alleles), found 10\n"},
        {"word as family identifier", {}, {{2, "A 1 0 0 0 0 1 0 1"}},
         "ped.txt line 2: expected the family identifier (an integer), found \"A\"\n"},
        {"word as allele", {}, {{3, "1 2 0 0 0 0 0 1 x"}},
         "ped.txt line 3: expected allele 2 of marker 2 (an integer), found \"x\"\n"},
        {"word as trait", {}, {{4, "1 3 1 2 tall 0 0 0 1"}}, "ped.txt line 4: expected the trait (a number), found \"tall\"\n"},
        {"nan child trait", {}, {{7, "2 6 4 5 nan 0 1 0 0"}},
         "ped.txt line 7: the trait of child 1 of family 2 (identifier 2) must be a finite number, found \"nan\"\n"},
        {"infinite child trait", {}, {{8, "2 7 4 5 inf 1 1 0 1"}},
         "ped.txt line 8: the trait of child 2 of family 2 (identifier 2) must be a finite number, found \"inf\"\n"},
        {"allele above the marker's range", {}, {{5, "2 4 0 0 0 1 2 0 0"}},
         "ped.txt line 5: allele 2 at marker 1 of family 2 (identifier 2), person line 1 of the family, lies outside -1..1 "
         "(the marker has 2 alleles)\n"},
        {"allele below -1", {}, {{4, "1 3 1 2 1.5 0 0 -2 1"}},
         "ped.txt line 4: allele -2 at marker 2 of family 1 (identifier 1), person line 3 of the family, lies outside -1..1 "
         "(the marker has 2 alleles)\n"},
        {"family of one line", {{17, "8"}}, {{2, "9 0 0 0 0 0 1 0 1"}, {3, "1 1 0 0 0 0 1 0 1"}, {4, "1 2 0 0 0 0 0 1 1"},
                                              {5, "1 3 1 2 1.5 0 0 0 1"}, {9, "2 7 4 5 -1.0 1 1 0 1"}, {6, "2 4 0 0 0 1 1 0 0"},
                                              {7, "2 5 0 0 0 0 1 0 1"}, {8, "2 6 4 5 2.0 0 1 0 0"}},
         "ped.txt line 2: family 1 (identifier 9) has only one person line; a family needs a father, a mother and at least "
         "one child\n"},
        {"family without children", {}, {{4, "3 3 1 2 1.5 0 0 0 1"}},
         "ped.txt line 2: family 1 (identifier 1) has no children; a family needs a father, a mother and at least one child\n"},
        {"trait whose square overflows", {}, {{7, "2 6 4 5 -1e200 0 1 0 0"}},
         "ped.txt line 7: the trait of child 1 of family 2 (identifier 2) is too large for the test's sums, found "
         "\"-1e200\" (at most about 1.3e154, whose square is the largest double): rescale the traits\n"},
        {"NUL byte in a value", {}, {{4, std::string("1 3 1 2 1\0.5 0 0 0 1", 21)}},
         "ped.txt line 4: expected the trait (a number), found \"1\\0.5\"\n"},
        // The guard of a marker's allele count in 64 bits: 200000 alleles used
        // to pass it and enumerate for minutes; 2^31 - 1 overflowed it.
        {"200000 alleles", {{13, "200000 2"}}, {},
         "segment 1: marker 1 has 200000 alleles, too many for the phase enumeration (its 400004000010000000000 "
         "parental genotype pairs pass 2147483647)\n"},
        {"2147483647 alleles", {{13, "2 2147483647"}, {20, "1"}}, {},
         "segment 2: marker 2 has 2147483647 alleles, too many for the phase enumeration (its "
         "5316911978187903335626628646131728384 parental genotype pairs pass 2147483647)\n"},
        // Files that are not regular files: read without end, or replaced.
        {"device as data file", {{5, "/dev/zero out.txt"}}, {},
         "can't read the file /dev/zero: it is a character device, not a regular file\n"},
        {"named pipe as data file", {{5, "fifo out.txt"}}, {},
         "can't read the file fifo: it is a named pipe (FIFO), not a regular file\n", "ped.txt",
         [](const temp_dir& d) { return make_fifo(d, "fifo"); }},
        {"link to a device as data file", {{5, "zero out.txt"}}, {},
         "can't read the file zero: it is a symbolic link to a character device, not a regular file\n", "ped.txt",
         [](const temp_dir& d) { return make_link(d, "zero", "/dev/zero"); }},
        {"named pipe as parameters", {}, {}, "can't read the file parameters: it is a named pipe (FIFO), not a regular file\n",
         "ped.txt", [](const temp_dir& d) {
             // The loop has already written an ordinary parameters file, and mkfifo fails on a
             // name that exists, so the file has to go first.
             std::filesystem::remove(d.path() / "parameters");
             return make_fifo(d, "parameters");
         }},
        {"device as output file", {{5, "ped.txt null"}}, {},
         "can't write the file null: it is a character device, not a regular file\n", "ped.txt",
         [](const temp_dir& d) { return make_device(d, "null", 3); }},
        {"full device as output file", {{5, "ped.txt full"}}, {},
         "can't write the file full: it is a character device, not a regular file\n", "ped.txt",
         [](const temp_dir& d) { return make_device(d, "full", 7); }},
        {"link to /dev/null as results table", {}, {},
         "can't write the file out.pvalues.tsv: it is a symbolic link to a character device, not a regular file\n",
         "ped.txt", [](const temp_dir& d) { return make_link(d, "out.pvalues.tsv", "/dev/null"); }},
        {"named pipe as merged table", {{22, "1"}, {24, "0.05"}}, {},
         "can't write the file mergerare.txt: it is a named pipe (FIFO), not a regular file\n", "ped.txt",
         [](const temp_dir& d) { return make_fifo(d, "mergerare.txt"); }},
        {"dangling link as output file", {{5, "ped.txt gone"}}, {},
         "can't write the file gone: it is a symbolic link to a missing file, not a regular file\n", "ped.txt",
         [](const temp_dir& d) { return make_link(d, "gone", "nowhere/out.txt"); }},
        // Untyped parents and child at two 10-allele markers in one segment
        // make 10^8 candidate groups: about 5 GB, refused before any is made.
        {"segment beyond the memory limit",
         {{13, "10 10"}, {17, "3"}},
         {{2, "1 1 0 0 0 -1 -1 -1 -1"}, {3, "1 2 0 0 0 -1 -1 -1 -1"}, {4, "1 3 1 2 1.5 -1 -1 -1 -1"}, {5, "<cut>"}},
         "segment 1 (markers 1-2), family 1 (pedigree line 2): its phase enumeration would hold 100000000 candidate "
         "haplotype groups (100000000 in the segment), about 4.8 GB of memory, more than the 1024 MB the run has "
         "left; use a smaller segment_length\n",
         "ped.txt", nullptr, "HAPSHARE_MEMORY_LIMIT=1G "},
    };
    // The order inside the loop matters: text files first, then directories, then the setup step,
    // and the run last.
    for (const bad_case& c : cases) {
        // Made afresh for each case and removed at the end of the pass, so no file left by one
        // case can decide the outcome of another.
        temp_dir dir;
        std::vector<std::string> parameters = testing::edited_lines(base_parameters(), c.parameter_lines);
        std::string expected = c.expected;
        // For a directory named abc, the output ../DIR/parameters becomes ../abc/parameters: a
        // detour that leads back to the parameters file, which a plain comparison of the two names
        // would miss.
        const std::string dir_name = dir.path().filename().string();
        for (std::string* text : {&parameters[4], &expected}) {
            // Only the first DIR is replaced, so a row may hold it once in the file names and once
            // in the message. Texts without it stay as they are.
            const auto at = text->find("DIR");
            if (at != std::string::npos) text->replace(at, 3, dir_name);
        }
        dir.write("parameters", join(parameters));
        // Usually ped.txt. The cases where the data file carries the name of an output put the
        // pedigree there, so that the clash concerns a file that really exists.
        dir.write(c.data_name, join(testing::edited_lines(base_pedigree, c.pedigree_lines)));
        // This directory and the next are made for every case, though only a few rows name them.
        // They do no harm elsewhere, because they are already there when the directory is
        // recorded.
        std::filesystem::create_directory(dir.path() / "sub");
        // The results table takes its name from the report: run.txt leads to run.pvalues.tsv,
        // which this directory occupies.
        std::filesystem::create_directory(dir.path() / "run.pvalues.tsv");
        // Made for this row alone, since other rows need a file or a pipe under the same name. The
        // std::string makes the comparison one of text; two character pointers would be compared
        // by address.
        if (c.name == std::string("directory as merged table"))
            std::filesystem::create_directory(dir.path() / "mergerare.txt");
        if (c.setup && !c.setup(dir)) {
            // A printed note and a continue, because GTEST_SKIP would return from the whole test
            // and drop the remaining rows.
            std::printf("skipped \"%s\": cannot make its special file here\n", c.name);
            continue;
        }
        // The expected text passed on is the local copy with the directory name filled in, not the
        // row's own.
        expect_rejected(dir, expected, c.name, c.environment);
    }
}

// Traits of about 1e154 pass the reader, but the squared family scores of the
// test would overflow: NaN or zero statistics, read as p = 0 or 0.5
// everywhere. The run stops before any p-value is written.
TEST(BadInput, FamilyScoresTooLargeForTheTestsSums) {
    // Starts from the input of an end-to-end test and changes nothing but some traits, so the size
    // of the scores is what stops the run.
    const std::filesystem::path golden = std::filesystem::path(HAPSHARE_SOURCE_DIR) / "tests/e2e/golden/three_markers_test";
    temp_dir dir;
    dir.write("parameters", testing::read_file(golden / "parameters"));
    std::string pedigree = testing::read_file(golden / "pedigree");
    // Replaces the first occurrence of each trait. The spaces around the numbers make them match
    // as whole values, so " 0.5 " does not hit the end of " -0.5 ". If a value is no longer in the
    // file, find returns npos and replace throws, which fails the test instead of running it on
    // unchanged traits. The square of 1e154 is 1e308, still a double, so each trait passes on its
    // own; two such squares already add up to 2e308, beyond the largest double of about 1.8e308.
    for (const auto& [from, to] : {std::pair{" -3.0 ", " -1e154 "}, {" -0.5 ", " 1e154 "}, {" 0.0 ", " 1e154 "},
                                   {" 0.5 ", " -1e154 "}})
        pedigree.replace(pedigree.find(from), std::string(from).size(), to);
    dir.write("pedigree", pedigree);
    // Stands for the result of a previous run. The comparison of the directory before and after
    // shows that a refused run neither empties nor replaces it.
    dir.write("out.txt", "an earlier report\n");
    expect_rejected(dir,
                    "the association test stops: at marker 1 the sum of the squared family scores passes the largest "
                    "double (about 1.8e308); the traits are too large for the test's sums: rescale them (to standard "
                    "units, say)\n",
                    "family scores too large");
}

// The directory starts empty, so it must still be empty afterwards: the program may not leave a
// report or a temporary file behind when it has nothing to read.
TEST(BadInput, MissingParametersFile) {
    temp_dir dir;
    const auto result = run_program(dir.path());
    EXPECT_EQ(result.out, "can't open the file parameters for reading in current directory\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace hapshare

namespace hapshare {
namespace {

// Puts a carriage return before every newline and then drops the line ending at the end of the
// text, so "a\nb\n" becomes "a\r\nb". Blank lines at the very end go with it, and an empty text
// stays empty.
std::string windows_lines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();  // no final newline
    return out;
}

// Windows line endings and a missing final newline are legal: the run is the
// same as with Unix files.
TEST(LegalInput, WindowsLineEndingsGiveTheSameRun) {
    // The files have the same names in both directories, so any names the program prints cannot
    // make the outputs differ.
    temp_dir unix_dir, windows_dir;
    unix_dir.write("parameters", join(base_parameters()));
    unix_dir.write("ped.txt", join(base_pedigree));
    windows_dir.write("parameters", windows_lines(join(base_parameters())));
    windows_dir.write("ped.txt", windows_lines(join(base_pedigree)));
    const auto unix_run = run_program(unix_dir.path());
    const auto windows_run = run_program(windows_dir.path());
    // The plain run must succeed and reach its overall result first; otherwise two runs refused
    // with the same message would also compare equal.
    EXPECT_EQ(unix_run.status, 0);
    EXPECT_NE(unix_run.out.find("Overall"), std::string::npos);
    EXPECT_EQ(windows_run.out, unix_run.out);
    EXPECT_EQ(windows_run.status, 0);
    // The report and the results table are compared as well as the console, since a stray carriage
    // return could be carried into a file without showing on the screen.
    EXPECT_EQ(windows_dir.read("out.txt"), unix_dir.read("out.txt"));
    EXPECT_EQ(windows_dir.read("out.pvalues.tsv"), unix_dir.read("out.pvalues.tsv"));
}

// A UTF-8 byte-order mark (as some Windows editors write) starting either
// file is skipped; so are links to the input files.
TEST(LegalInput, AByteOrderMarkAndLinkedInputsGiveTheSameRun) {
    const std::string mark = "\xEF\xBB\xBF";
    temp_dir plain, marked;
    plain.write("parameters", join(base_parameters()));
    plain.write("ped.txt", join(base_pedigree));
    marked.write("parameters", mark + join(base_parameters()));
    // Stored under another name so that ped.txt, the name the parameters give, can be a link to
    // it. One run then covers both the mark and the link.
    marked.write("families", mark + join(base_pedigree));
    // The target is relative and resolves inside the marked directory. A link to a regular file is
    // accepted, unlike the links to devices in the table of refusals.
    std::filesystem::create_symlink("families", marked.path() / "ped.txt");
    const auto plain_run = run_program(plain.path());
    const auto marked_run = run_program(marked.path());
    // Both statuses are checked before the texts, so that equal outputs mean two completed runs
    // and not two equal refusals. The marked run's console text is added to the failure message,
    // as it would name the line that was refused.
    EXPECT_EQ(plain_run.status, 0);
    EXPECT_EQ(marked_run.status, 0) << marked_run.out;
    EXPECT_EQ(marked_run.out, plain_run.out);
    EXPECT_EQ(marked.read("out.txt"), plain.read("out.txt"));
}

}  // namespace
}  // namespace hapshare
