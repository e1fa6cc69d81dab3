// Inputs and outputs hapshare-prepare must refuse: an output that is one of
// its inputs, files that are not regular files, a .bim marker with one allele
// twice, VCF positions that are not numbers, a write that fails part way.
// Each case expects one line and status 1, and that nothing in the directory
// was made or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::temp_dir;
using testing::copy_fixture;
using testing::run_prepare_in;

void copy_trio(const temp_dir& dir) {
    copy_fixture(dir, "trio.ped");
    copy_fixture(dir, "trio.map");
}

// trio.map as a .bim with the given alleles for rs2, and a .fam and a .bed
// that fit it (the .bed's genotypes are never read: the .bim is refused).
void write_bim_fileset(const temp_dir& dir, const std::string& rs2_alleles) {
    // rs2_alleles is the last two columns with their tab: "1\t2" gives a marker that is accepted,
    // "1\t1" the one that is refused.
    dir.write("b.bim", "1\trs1\t0\t1000\tG\tA\n1\trs2\t0\t2500\t" + rs2_alleles + "\n");
    dir.write("b.fam", "F f 0 0 1 -9\nF m 0 0 2 -9\nF c f m 1 1.5\n");
    // The length 5 must be given, since the bytes include zeros and a string built from the bare
    // literal would end at the first of them.
    dir.write("b.bed", std::string("\x6c\x1b\x01\x00\x00", 5));
}

// Takes the family.vcf fixture and swaps one record's position for the given text. The offset 5
// skips "chr2" and its tab, and 3 is the length of "800", so the text may be shorter or longer
// than what it replaces.
std::string trio_with_position(const std::string& position) {
    std::string vcf = hapshare::testing::read_file(std::filesystem::path(HAPSHARE_SOURCE_DIR) /
                                                   "tests/tools/fixtures/family.vcf");
    const std::size_t at = vcf.find("chr2\t800\t");
    return vcf.replace(at + 5, 3, position);
}

struct fault_case {
    const char* name;
    std::function<bool(const temp_dir&)> setup;  // false: this machine cannot make the case's files
    std::vector<std::string> args;
    // An empty string marks the one case whose message is checked by a substring in the loop below
    // instead of as a whole.
    std::string expected;  // standard output
};

// Each case gets a new directory, so files and links made for one cannot affect the next. The
// setup runs first, then a snapshot is taken, the program runs once, and status, output and
// snapshot are compared.
TEST(PrepareFaults, EveryRefusalNamesTheFileAndChangesNothing) {
    const auto trio = [](const temp_dir& d) {
        copy_trio(d);
        return true;
    };
    // Returns a setup function for one position text. The inner lambda captures the text by value
    // because the table calls it after with_vcf has returned. The text "8ab" is there for parsers
    // that stop at the first non-digit and would accept it as 8.
    const auto with_vcf = [](const std::string& position) {
        return [position](const temp_dir& d) {
            d.write("t.vcf", trio_with_position(position));
            copy_fixture(d, "family.fam");
            return true;
        };
    };
    // The common ending of the messages about an output that is also an input.
    const std::string destroy = "; writing it would destroy the input: choose another name or --out directory\n";
    const std::vector<fault_case> cases = {
        {"pedigree file over the .ped", trio, {"--file", "trio", "--out", ".", "--pedigree-file", "trio.ped"},
         "hapshare-prepare: the pedigree file (--pedigree-file) ./trio.ped is the input file trio.ped (--file)" +
             destroy},
        {"hapshare's output file over the .ped", trio, {"--file", "trio", "--out", ".", "--output-file", "trio.ped"},
         "hapshare-prepare: hapshare's output file (--output-file) ./trio.ped is the input file trio.ped (--file)" +
             destroy},
        {"pedigree file over the .fam",
         [](const temp_dir& d) {
             // The alleles are valid here, so the .bim gives no other reason to refuse the run.
             write_bim_fileset(d, "1\t2");
             return true;
         },
         {"--bfile", "b", "--out", ".", "--pedigree-file", "b.fam"},
         "hapshare-prepare: the pedigree file (--pedigree-file) ./b.fam is the input file b.fam (--bfile)" + destroy},
        {"pedigree file over the phenotype file",
         [](const temp_dir& d) {
             copy_trio(d);
             // A heading with no persons is enough: the expected message is about the clash of
             // names, not about the content.
             d.write("ph.txt", "FID IID trait\n");
             return true;
         },
         {"--file", "trio", "--out", ".", "--pheno", "ph.txt", "--pedigree-file", "ph.txt"},
         "hapshare-prepare: the pedigree file (--pedigree-file) ./ph.txt is the input file ph.txt (--pheno)" + destroy},
        {"results table over the marker list",
         [](const temp_dir& d) {
             copy_trio(d);
             // No option names this file as an output. The results table's name is derived from
             // --output-file, so list.txt leads to list.pvalues.tsv, and the check has to cover
             // derived names as well.
             d.write("list.pvalues.tsv", "rs1\n");
             return true;
         },
         {"--file", "trio", "--out", ".", "--markers", "list.pvalues.tsv", "--output-file", "list.txt"},
         "hapshare-prepare: hapshare's results table ./list.pvalues.tsv is the input file list.pvalues.tsv "
         "(--markers)" + destroy},
        {"a link in the run directory to the .map",
         [](const temp_dir& d) {
             copy_trio(d);
             std::filesystem::create_directory(d.path() / "run");
             // The link's target is resolved from run, so ../trio.map is the input beside it. The
             // two paths are spelled differently yet lead to one file, which a comparison of path
             // text would miss.
             std::filesystem::create_symlink("../trio.map", d.path() / "run" / "alleles.tsv");
             return true;
         },
         {"--file", "trio", "--out", "run"},
         "hapshare-prepare: the allele table run/alleles.tsv is the input file trio.map (--file)" + destroy},
        {"named pipe as the .ped",
         [](const temp_dir& d) {
             copy_fixture(d, "trio.map");
             // Nothing writes to this pipe, so opening it for reading in the usual way would wait
             // without end; the file's type has to be checked before it is opened. A failed mkfifo
             // returns false and the case is skipped.
             return mkfifo((d.path() / "trio.ped").c_str(), 0666) == 0;
         },
         {"--file", "trio", "--out", "run"},
         "can't read the file trio.ped: it is a named pipe (FIFO), not a regular file\n"},
        {"device as the VCF", [](const temp_dir& d) {
             // Just the .fam is needed, as the VCF is /dev/zero itself. Reading it to its end
             // would not finish, so this too must be refused by type.
             copy_fixture(d, "family.fam");
             return true;
         },
         {"--vcf", "/dev/zero", "--fam", "family.fam", "--out", "run"},
         "can't read the file /dev/zero: it is a character device, not a regular file\n"},
        {"named pipe as the .bed",
         [](const temp_dir& d) {
             write_bim_fileset(d, "1\t2");
             // mkfifo fails on a path that exists, so the regular .bed has to go first.
             std::filesystem::remove(d.path() / "b.bed");
             return mkfifo((d.path() / "b.bed").c_str(), 0666) == 0;
         },
         {"--bfile", "b", "--out", "run"},
         "can't read the file b.bed: it is a named pipe (FIFO), not a regular file\n"},
        {"device in place of the pedigree file",
         [](const temp_dir& d) {
             copy_trio(d);
             std::filesystem::create_directory(d.path() / "run");
             // Making a device node usually needs privileges, so this case is skipped for an
             // ordinary user. --force is in its arguments because the node is a file prepare did
             // not write, and that refusal would otherwise hide the one wanted here.
             return mknod((d.path() / "run" / "pedigree.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         {"--file", "trio", "--out", "run", "--force"},
         "can't write the file run/pedigree.txt: it is a character device, not a regular file\n"},
        {".bim marker with one allele twice",
         [](const temp_dir& d) {
             write_bim_fileset(d, "1\t1");
             return true;
         },
         {"--bfile", "b", "--out", "run"},
         "b.bim line 2: marker rs2 lists the same allele twice (1 and 1); a .bim line names two different alleles "
         "(0 for one that is not known)\n"},
        {"VCF position that is a word", with_vcf("abc"), {"--vcf", "t.vcf", "--fam", "family.fam", "--out", "run"},
         "t.vcf: record 2 (chr2, ID .) has the position \"abc\", not a whole number of base pairs\n"},
        {"negative VCF position", with_vcf("-7"), {"--vcf", "t.vcf", "--fam", "family.fam", "--out", "run"},
         "t.vcf: record 2 (chr2, ID .) has the position \"-7\", not a whole number of base pairs\n"},
        {"VCF position with a tail", with_vcf("8ab"), {"--vcf", "t.vcf", "--fam", "family.fam", "--out", "run"},
         "t.vcf: record 2 (chr2, ID .) has the position \"8ab\", not a whole number of base pairs\n"},
        {"NUL byte in a phenotype",
         [](const temp_dir& d) {
             copy_fixture(d, "trio.map");
             std::string ped = hapshare::testing::read_file(std::filesystem::path(HAPSHARE_SOURCE_DIR) /
                                                            "tests/tools/fixtures/trio.ped");
             const std::size_t line_end = ped.find('\n');
             std::size_t at = 0;
             // Each step goes to the next blank and then past the run of blanks, so after five
             // steps at is the start of the sixth column, the phenotype of the first person.
             for (int column = 0; column < 5; ++column) at = ped.find_first_not_of(' ', ped.find(' ', at));
             // The length 3 keeps the zero byte and the x. Code that treats the field as a C
             // string would see "1" and take it as a number.
             ped.replace(at, ped.find(' ', at) - at, std::string("1\0x", 3));
             d.write("trio.ped", ped);
             // Confirms that the field found lies on the first line; if not, the case is skipped.
             return at < line_end;
         },
         {"--file", "trio", "--out", "run"}, ""},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        if (!c.setup(dir)) {
            std::printf("skipped \"%s\": cannot make its special file here\n", c.name);
            continue;
        }
        // Taken after the setup, so the files, links and pipes made for the case are part of the
        // state that must survive.
        const auto before = hapshare::testing::snapshot(dir.path());
        const auto r = run_prepare_in(dir.path(), c.args);
        EXPECT_EQ(r.status, 1);
        if (c.expected.empty()) {
            // The message must show the zero byte as the two characters \0, inside quotes, so that
            // the full field is visible.
            EXPECT_NE(r.out.find("\"1\\0x\""), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out, c.expected);
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(hapshare::testing::snapshot(dir.path()), before) << "a file was made or changed";
        // The snapshot covers the temporary directory alone, and one case names /dev/zero, so this
        // checks separately that the device was not replaced by a regular file.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/zero"));
    }
}

// A byte-order mark starting the .ped or the .map is skipped: the run is the
// same as without it.
TEST(PrepareFaults, AByteOrderMarkIsSkipped) {
    // Left in place, the mark would become part of the first column: the first family's name in
    // the .ped and the first marker's chromosome in the .map.
    temp_dir dir;
    copy_trio(dir);
    const std::string mark = "\xEF\xBB\xBF";
    dir.write("marked.ped", mark + dir.read("trio.ped"));
    dir.write("marked.map", mark + dir.read("trio.map"));
    const auto plain = run_prepare_in(dir.path(), {"--file", "trio", "--out", "plain"});
    const auto marked = run_prepare_in(dir.path(), {"--file", "marked", "--out", "marked"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(marked.status, 0) << marked.out;
    EXPECT_EQ(testing::run_files(dir.path() / "marked"), testing::run_files(dir.path() / "plain"));
}

// A write that fails part way (here a file-size limit, as a full disk would)
// leaves the earlier run directory as it was, or no directory at all, and no
// temporary file.
TEST(PrepareFaults, AFailedWriteLeavesTheEarlierFiles) {
    // The quotes keep the path one word for the shell, even with blanks in it.
    const std::string program = std::string("'") + HAPSHARE_PREPARE_BINARY + "'";
    const std::filesystem::path examples = std::filesystem::path(HAPSHARE_SOURCE_DIR) / "examples";
    temp_dir dir;
    for (const char* name : {"plink.ped", "plink.map"})
        std::filesystem::copy_file(examples / name, dir.path() / name);
    // The pedigree file of 150 families passes 8 KB; the other files do not.
    const auto fresh = hapshare::testing::run_shell(dir.path(), "ulimit -f 8; " + program +
                                                                    " --file plink --out new/run </dev/null");
    // Passing the limit raises SIGXFSZ, which ends a process by default. Status 1 with a message
    // therefore requires that the signal does not kill the program and that the failed write is
    // reported as an error.
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.out, "can't write the file new/run/pedigree.txt: File too large\n");
    EXPECT_FALSE(dir.exists("new")) << "the directories the run made are removed again";

    // An earlier run directory, of the trio.
    copy_trio(dir);
    // This run has no limit, so a complete run directory exists before the failing one starts.
    ASSERT_EQ(hapshare::testing::run_shell(dir.path(), program + " --file trio --out run </dev/null").status, 0);
    const auto before = hapshare::testing::snapshot(dir.path());
    // The limit stops the pedigree file, while the smaller files could be written. For the
    // snapshot to match, those must not have replaced the earlier ones either, so no file may be
    // put in place until all are written.
    const auto again = hapshare::testing::run_shell(dir.path(), "ulimit -f 8; " + program +
                                                                    " --file plink --out run </dev/null");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "can't write the file run/pedigree.txt: File too large\n");
    EXPECT_EQ(hapshare::testing::snapshot(dir.path()), before);
}

}  // namespace
}  // namespace hapshare::prepare
