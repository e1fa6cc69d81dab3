// The data generator: reproducible files that the program's readers accept,
// with the shape, missing data, trait model and PLINK recoding asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/read_input.h"
#include "numeric/run_stop.h"
#include "simulate/families.h"
#include "simulate/options.h"
#include "simulate/panel.h"
#include "simulate/write_files.h"
#include "test_support.h"

namespace hapshare::simulate {
namespace {

using hapshare::testing::read_file;
using hapshare::testing::temp_dir;

// The files that tests compare byte for byte between runs. families.txt is the pedigree's name
// when --data-file is not given, so a run that sets that option cannot be checked with this list.
const std::vector<std::string> run_files = {"parameters", "families.txt", "plink.ped", "plink.map", "run-info.txt"};

// The panel is read at the first call and kept, so a fault in reading it shows up in the test that
// first needs it and not while the program starts.
const haplotype_panel& bundled_panel() {
    static const haplotype_panel panel = read_panel(default_panel_path());
    return panel;
}

// A panel read once per test program.
const haplotype_panel& panel_at(const std::string& path) {
    // A std::map does not move its elements when others are added, so references handed out
    // earlier stay valid as further panels are read.
    static std::map<std::string, haplotype_panel> panels;
    auto it = panels.find(path);
    // The lookup comes first because read_panel is evaluated before emplace can notice a known
    // path; without it the file would be read again at each call.
    if (it == panels.end()) it = panels.emplace(path, read_panel(path)).first;
    return it->second;
}

const haplotype_panel& large_panel() { return panel_at(bundled_panel_path("chr20-3mb")); }

// Generates into `dir` as the program does for these options.
simulated_dataset generate(const std::filesystem::path& dir, std::vector<std::string> words) {
    // parse_options refuses a command without --out, so it is added here and callers pass the
    // other options alone.
    words.insert(words.end(), {"--out", dir.string()});
    const simulate_options given = parse_options(words);
    const haplotype_panel& panel = given.panel == default_panel_path() ? bundled_panel() : panel_at(given.panel);
    // Parsing knows nothing of the panel, so whatever depends on the number of SNPs, such as
    // --markers all or a window that runs past the end, is settled or refused here. Both this step
    // and the simulation come before write_run_directory, and the tests that expect a stop rely on
    // finding no parameters file.
    const simulate_options options = fit_to_panel(given, static_cast<int>(panel.snps.size()));
    simulated_dataset data = simulate_families(options, panel);
    write_run_directory(options, panel, data);
    return data;
}

// A run as the program's own readers see it. Families, children and markers are counted from 1 in
// these arrays, unlike the panel's SNPs and the simulator's own vectors, which start at 0.
struct read_run {
    run_parameters params;
    family_store store;
};

read_run read_back(const std::filesystem::path& dir) {
    read_run run;
    read_parameters((dir / "parameters").string(), run.params);
    // The parameters file gives the data file without its directory, so the directory is put in
    // front before the pedigree is read; otherwise the name would be looked up in the test
    // program's working directory. read_parameters must run first, since it fills in the name.
    run.params.data_file = (dir / run.params.data_file).string();
    read_pedigree(run.params, run.store);
    return run;
}

std::vector<std::vector<std::string>> words_by_line(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        // The line is added before its words are read, so a blank line stays as an empty entry and
        // an index remains the line number less one.
        lines.emplace_back();
        for (std::string word; words >> word;) lines.back().push_back(word);
    }
    return lines;
}

// Runs the option parser alone, with no panel and no files. A stop must carry status 2, the status
// of a usage fault. Accepted options give "(accepted)", which matches no expected message, so the
// comparison in the caller fails and shows why.
std::string stop_text(const std::vector<std::string>& words) {
    try {
        parse_options(words);
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.status, 2);
        return stop.text;
    }
    return "(accepted)";
}

// Generating with `words` stops as a usage fault (status 2) with `message`,
// before any file is written.
void expect_generation_stops(const std::vector<std::string>& words, const std::string& message) {
    temp_dir dir;
    EXPECT_EQ(hapshare::testing::stop_text([&] { generate(dir.path(), words); }, 2),
              "hapshare-simulate: " + message + " (see --help)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "parameters"));
}

TEST(Simulate, SameSeedGivesTheSameFilesAndStreamsStayApart) {
    // The test changes these words by position: 1 is the seed's value, 9 the missing rate and 11
    // the half-missing rate. Options added here must go after those.
    const std::vector<std::string> words = {"--seed",          "17", "--families", "30",   "--children",      "1..4",
                                            "--markers",       "9",  "--missing",  "0.05", "--half-missing",  "0.05",
                                            "--effect-marker", "3",  "--effect",   "0.5",  "--recombination", "0.01",
                                            "--merge"};
    temp_dir one, two, other_seed, no_missing;
    generate(one.path(), words);
    generate(two.path(), words);
    for (const std::string& name : run_files) EXPECT_EQ(one.read(name), two.read(name)) << name;

    std::vector<std::string> changed = words;
    changed[1] = "18";
    generate(other_seed.path(), changed);
    EXPECT_NE(one.read("families.txt"), other_seed.read("families.txt"));

    // Without missing data the families, their traits and the markers are the
    // same: the missing data draw from a stream of their own.
    changed = words;
    changed[9] = changed[11] = "0";
    generate(no_missing.path(), changed);
    EXPECT_EQ(one.read("plink.map"), no_missing.read("plink.map"));
    const auto with = words_by_line(one.read("families.txt")), without = words_by_line(no_missing.read("families.txt"));
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t line = 1; line < with.size(); ++line)
        for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(with[line][k], without[line][k]) << "line " << line + 1;
}

TEST(Simulate, ProgramReadersAcceptEveryShape) {
    struct shape {
        std::vector<std::string> words;
        int families, min_children, max_children, markers, start;  // start 0: chosen by the seed
    };
    // The first shape is the smallest run, a single marker on the panel's last SNP, 299. The last
    // one takes the whole panel, so its window can start at SNP 1 and nowhere else, and it renames
    // the data and output files. In between lies a run with merging, missing data and families of
    // varying size.
    const std::vector<shape> shapes = {
        {{"--families", "1", "--children", "1", "--markers", "1", "--start", "299"}, 1, 1, 1, 1, 299},
        {{"--families", "40", "--children", "1..6", "--markers", "30", "--merge", "--rare-cutoff", "0.02", "--missing",
          "0.1", "--half-missing", "0.1"},
         40,
         1,
         6,
         30,
         0},
        {{"--families",      "25",      "--children",    "3",      "--markers",    "299", "--founders",       "people",
          "--analysis-mode", "1",       "--trait-mode",  "1",      "--replicates", "7",   "--segment-length", "5",
          "--data-file",     "ped.txt", "--output-file", "out.txt"},
         25,
         3,
         3,
         299,
         1},
    };
    for (const shape& s : shapes) {
        // Indexes 1 and 5 are the values of --families and --markers, so each shape must begin
        // with --families, --children and --markers in this order.
        SCOPED_TRACE(s.words[1] + " families, " + s.words[5] + " markers");
        temp_dir dir;
        const simulated_dataset data = generate(dir.path(), s.words);
        const read_run run = read_back(dir.path());
        const run_parameters& p = run.params;
        const family_store& store = run.store;
        ASSERT_EQ(store.family_count, s.families);
        ASSERT_EQ(p.marker_count, s.markers);
        std::vector<std::string> words = s.words;
        // The same words are parsed a second time to get the values to expect from the parameters
        // file. --out is there because parsing requires it; nothing is written to "unused".
        words.insert(words.end(), {"--out", "unused"});
        const simulate_options o = parse_options(words);
        EXPECT_EQ(p.analysis_mode, o.analysis_mode);
        EXPECT_EQ(p.output_file, o.output_file);
        EXPECT_EQ(p.trait_mode, o.trait_mode);
        EXPECT_EQ(p.replicate_count, o.replicate_count);
        EXPECT_EQ(p.segment_length, o.segment_length);
        EXPECT_EQ(p.merge_switch, o.merge ? 1 : 0);
        // The cutoff is compared when merging is on; for the other shapes the test makes no claim
        // about it.
        if (o.merge) {
            EXPECT_EQ(p.rare_cutoff, o.rare_cutoff);
        }
        int children = 0;
        for (int f = 1; f <= store.family_count; ++f) {
            EXPECT_GE(store.child_count[f], s.min_children);
            EXPECT_LE(store.child_count[f], s.max_children);
            children += store.child_count[f];
        }
        // Each family has two parents besides its children, so 40 families with 130 children would
        // make 210 persons.
        EXPECT_EQ(p.person_count, 2 * s.families + children);
        if (s.start != 0) {
            // first_snp counts the panel's SNPs from 0, --start from 1.
            EXPECT_EQ(data.first_snp + 1, s.start);
        }
        for (int j = 1; j <= p.marker_count; ++j) {
            EXPECT_EQ(p.allele_count[j], 2);
            const long long bp = bundled_panel().snps[static_cast<std::size_t>(data.first_snp + j - 1)].base_pair;
            // Positions are in units of 100,000 base pairs, so 1,250,000 becomes 12.5. The
            // comparison is exact: the parameters file must carry enough digits for the reader to
            // get the same double back.
            EXPECT_EQ(p.position[j], static_cast<double>(bp) / 100000) << "marker " << j;
        }
    }
}

TEST(Simulate, MissingRatesAreRoughlyKept) {
    temp_dir dir;
    // A family has at least three persons, so there are at least 400 * 3 * 20 = 24,000 genotypes.
    // For independent draws at a rate of 0.08 the standard error is then at most about 0.0018, and
    // the tolerance of 0.01 below is more than five times that.
    generate(dir.path(), {"--families", "400", "--markers", "20", "--missing", "0.08", "--half-missing", "0.04"});
    const read_run run = read_back(dir.path());
    const family_store& s = run.store;
    const int m = run.params.marker_count;
    int genotypes = 0, untyped = 0, half = 0;
    // A missing allele reads back as a negative number. Two of them make an untyped genotype;
    // exactly one makes a half-typed one, which the unequal comparisons pick out, so no genotype
    // is counted under both.
    const auto count = [&](int a, int b) {
        ++genotypes;
        untyped += a < 0 && b < 0;
        half += (a < 0) != (b < 0);
    };
    for (int f = 1; f <= s.family_count; ++f)
        for (int j = 1; j <= m; ++j) {
            count(s.father_a[f][j], s.father_b[f][j]);
            count(s.mother_a[f][j], s.mother_b[f][j]);
            for (int c = 1; c <= s.child_count[f]; ++c) count(s.child_a[f][c][j], s.child_b[f][c][j]);
        }
    EXPECT_NEAR(static_cast<double>(untyped) / genotypes, 0.08, 0.01);
    EXPECT_NEAR(static_cast<double>(half) / genotypes, 0.04, 0.01);
}

// With no noise every child's trait is the mean plus the effect per ALT
// allele, and every child carries one allele of each parent at each marker.
TEST(Simulate, ChildrenInheritAndTheTraitFollowsTheEffect) {
    temp_dir dir;
    generate(dir.path(), {"--families", "60", "--children", "1..5", "--markers", "15", "--effect-marker", "4",
                          "--effect", "1.5", "--trait-mean", "10", "--noise-sd", "0", "--trait-mode", "1"});
    const read_run run = read_back(dir.path());
    const family_store& s = run.store;
    for (int f = 1; f <= s.family_count; ++f)
        for (int c = 1; c <= s.child_count[f]; ++c) {
            // Alleles are 0 or 1, so their sum at marker 4, the effect marker, is the number of
            // ALT alleles. The trait can thus be 10, 11.5 or 13, which a double holds exactly, so
            // it can be compared for equality.
            const int alt = s.child_a[f][c][4] + s.child_b[f][c][4];
            EXPECT_EQ(s.trait[f][c], 10 + 1.5 * alt) << "family " << f << " child " << c;
            for (int j = 1; j <= run.params.marker_count; ++j) {
                const int a = s.child_a[f][c][j], b = s.child_b[f][c][j];
                const auto from_father = [&](int x) { return x == s.father_a[f][j] || x == s.father_b[f][j]; };
                const auto from_mother = [&](int x) { return x == s.mother_a[f][j] || x == s.mother_b[f][j]; };
                // The order of the child's two alleles is not relied on, so both assignments are
                // tried. Each allele must be matched to a different parent: a child with 1 and 1
                // fails when the father has 0 and 0, even if the mother carries 1 twice.
                EXPECT_TRUE((from_father(a) && from_mother(b)) || (from_father(b) && from_mother(a)))
                    << "family " << f << " child " << c << " marker " << j;
            }
        }
}

TEST(Simulate, StopsAtATraitPlinkWouldReadAsMissing) {
    temp_dir dir;
    try {
        // Without noise and without an effect marker the trait is the mean itself, so the very
        // first child gets -9.
        generate(dir.path(), {"--families", "2", "--trait-mean", "-9", "--noise-sd", "0"});
        // Reached when nothing was thrown; without it the test would pass although the trait had
        // been accepted.
        ADD_FAILURE() << "accepted a trait of -9";
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.text,
                  "hapshare-simulate: child 1 of family 1 has the trait -9.0000, which PLINK reads as "
                  "missing; choose another --trait-mean or --seed\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "parameters"));
}

TEST(Simulate, PlinkFilesRecordTheSameGenotypes) {
    temp_dir dir;
    const simulated_dataset data =
        generate(dir.path(), {"--families", "50", "--children", "1..4", "--markers", "12", "--start", "100",
                              "--missing", "0.1", "--half-missing", "0.1"});
    // The rule for half-typed genotypes is checked further down, and it would go untested if this
    // dataset happened to hold none.
    ASSERT_GT(data.half_typed_genotypes, 0);
    const auto pedigree = words_by_line(dir.read("families.txt"));
    const auto ped = words_by_line(dir.read("plink.ped"));
    // The pedigree has a header line and plink.ped has none, so line i of the one belongs to line
    // i + 1 of the other.
    ASSERT_EQ(ped.size() + 1, pedigree.size());
    for (std::size_t i = 0; i < ped.size(); ++i) {
        const auto& mine = pedigree[i + 1];
        const auto& theirs = ped[i];
        SCOPED_TRACE("plink.ped line " + std::to_string(i + 1));
        // Six leading columns and two alleles for each of the 12 markers, 30 words in all.
        ASSERT_EQ(theirs.size(), 6 + 2 * 12u);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(theirs[k], mine[k]);  // FID IID PAT MAT
        const bool parent = mine[2] == "0";
        // Person 1 of a family is the father, sex code 1, and the other parent the mother, code 2.
        // The pedigree has no column for a child's sex, so for children either code will do.
        if (parent)
            EXPECT_EQ(theirs[4], mine[1] == "1" ? "1" : "2");
        else
            EXPECT_TRUE(theirs[4] == "1" || theirs[4] == "2");
        // Parents have no trait, which plink.ped shows as -9. This is why a child whose trait
        // comes out as -9 has to stop the generator.
        EXPECT_EQ(theirs[5], parent ? "-9" : mine[4]);
        for (std::size_t j = 0; j < 12; ++j) {
            // plink.ped writes alleles as 1 and 2, and 0 for missing, so each allele goes up by
            // one: 0 and 1 become 1 and 2. A half-typed genotype is written as wholly missing: 1
            // and -1 become 0 and 0, and the allele that was known is given up.
            const int a = std::stoi(mine[5 + 2 * j]), b = std::stoi(mine[6 + 2 * j]);
            const std::string expect_a = a < 0 || b < 0 ? "0" : std::to_string(a + 1);
            const std::string expect_b = a < 0 || b < 0 ? "0" : std::to_string(b + 1);
            EXPECT_EQ(theirs[6 + 2 * j], expect_a) << "marker " << j + 1;
            EXPECT_EQ(theirs[7 + 2 * j], expect_b) << "marker " << j + 1;
        }
    }
    const auto map = words_by_line(dir.read("plink.map"));
    const run_parameters p = read_back(dir.path()).params;
    ASSERT_EQ(map.size(), 12u);
    for (int j = 1; j <= 12; ++j) {
        // --start 100 is index 99 in the panel, so marker j is at index 99 + j - 1.
        const panel_snp& snp = bundled_panel().snps[static_cast<std::size_t>(99 + j - 1)];
        // The cM value is compared as the panel's own text, so it must be copied through and not
        // printed anew from a number.
        EXPECT_EQ(map[j - 1], (std::vector<std::string>{"20", snp.id, snp.centimorgan, std::to_string(snp.base_pair)}));
        EXPECT_EQ(p.position[j], std::stod(map[j - 1][3]) / 100000);
    }
}

// examples/ is what examples/regenerate.sh writes, on this machine too.
TEST(Simulate, BundledExampleIsWhatItsScriptRegenerates) {
    const std::filesystem::path examples = std::filesystem::path(HAPSHARE_SOURCE_DIR) / "examples";
    std::string script = read_file(examples / "regenerate.sh"), joined;
    // Joins the lines that the script continues with a backslash: the backslash and the newline
    // after it are both dropped, so the whole command can be found as one line.
    for (std::size_t i = 0; i < script.size(); ++i)
        if (script[i] == '\\' && i + 1 < script.size() && script[i + 1] == '\n')
            ++i;
        else
            joined += script[i];
    std::vector<std::string> words;
    // The line is recognised by its first word, the program's path exactly as the script writes
    // it. `assign` replaces what was found before, so if there were several such lines, the last
    // would count.
    for (const auto& line : words_by_line(joined))
        if (!line.empty() && line[0] == "build/tools/simulate/hapshare-simulate")
            words.assign(line.begin() + 1, line.end());
    ASSERT_FALSE(words.empty()) << "no build/tools/simulate/hapshare-simulate line in regenerate.sh";
    // Takes out --out together with its value, because generate adds the temporary directory
    // itself. The option and its value must be two separate words for this to find them.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--out")
            words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
    temp_dir dir;
    generate(dir.path(), words);
    for (const std::string& name : run_files)
        EXPECT_EQ(dir.read(name), read_file(examples / name)) << name << " differs: run examples/regenerate.sh";
}

TEST(Simulate, ProgramWritesWhatTheLibraryWrites) {
    temp_dir dir;
    const std::vector<std::string> words = {"--seed", "3", "--families", "5", "--markers", "4", "--missing", "0.1"};
    generate(dir.path() / "library", words);
    const std::filesystem::path program_dir = dir.path() / "program";
    // The command goes through the shell. The paths are quoted, but the options are not, so they
    // must hold no blanks or characters the shell would interpret.
    std::string command = "'" HAPSHARE_SIMULATE_BINARY "' --out '" + program_dir.string() + "'";
    for (const std::string& word : words) command += " " + word;
    command += " >'" + (dir.path() / "stdout").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Comparing rfind from position 0 with 0 asks whether the output starts with this text; what
    // follows the family count is left open.
    EXPECT_EQ(dir.read("stdout").rfind("wrote " + program_dir.string() + ": 5 families, ", 0), 0u)
        << dir.read("stdout");
    // run-info.txt is compared too, although the two runs write to different directories, so the
    // record must not depend on where the output went.
    for (const std::string& name : run_files)
        EXPECT_EQ(read_file(program_dir / name), read_file(dir.path() / "library" / name)) << name;
}

// The words of run-info.txt's command line, without the program's name.
std::vector<std::string> recorded_command(const std::string& run_info) {
    // The second word must begin with "--", so that a line which merely starts with the program's
    // name is not taken for the command.
    for (const auto& line : words_by_line(run_info))
        if (line.size() > 1 && line[0] == "hapshare-simulate" && line[1].rfind("--", 0) == 0)
            return {line.begin() + 1, line.end()};
    // Records the failure without throwing; the empty list lets the caller go on to its own
    // checks.
    ADD_FAILURE() << "no command line in run-info.txt";
    return {};
}

// A hidden effect marker is the same simulation as a written one with its
// columns taken out afterwards: the same founders, children and traits.
TEST(Simulate, HiddenEffectMarkerShapesTheTraitButIsWrittenNowhere) {
    // Marker 7 of a window that starts at SNP 100 is panel SNP 106, index 105. That number comes
    // back below as 99 + 6 and in the text of run-info.txt.
    const std::vector<std::string> words = {"--seed",  "4",   "--families",      "30", "--markers", "13",
                                            "--start", "100", "--effect-marker", "7",  "--effect",  "0.8"};
    temp_dir typed, hidden;
    generate(typed.path(), words);
    std::vector<std::string> hide = words;
    hide.push_back("--hide-effect-marker");
    const simulated_dataset data = generate(hidden.path(), hide);
    EXPECT_EQ(data.marker_count, 12);
    EXPECT_EQ(data.effect_snp, 99 + 6);

    // Takes the two allele columns of marker 7 out of each line. Six markers, or 12 columns, stand
    // before them: with the pedigree's 5 leading columns they are at indexes 17 and 18, with
    // plink.ped's 6 at 18 and 19. Lines too short to hold them are left as they are.
    const auto without_marker_7 = [](std::vector<std::vector<std::string>> lines, std::size_t first_allele) {
        for (auto& line : lines)
            if (line.size() > first_allele + 13)
                line.erase(line.begin() + static_cast<long>(first_allele + 12),
                           line.begin() + static_cast<long>(first_allele + 14));
        return lines;
    };
    auto typed_pedigree = without_marker_7(words_by_line(typed.read("families.txt")), 5);
    typed_pedigree[0] = words_by_line(hidden.read("families.txt"))[0];  // header names m1a .. m12b
    EXPECT_EQ(words_by_line(hidden.read("families.txt")), typed_pedigree);
    EXPECT_EQ(words_by_line(hidden.read("plink.ped")), without_marker_7(words_by_line(typed.read("plink.ped")), 6));
    auto map = words_by_line(typed.read("plink.map"));
    // plink.map has one line for each marker and no header, so marker 7 is at index 6.
    map.erase(map.begin() + 6);
    EXPECT_EQ(words_by_line(hidden.read("plink.map")), map);
    EXPECT_EQ(read_back(hidden.path()).params.marker_count, 12);

    const std::string info = hidden.read("run-info.txt");
    const panel_snp& snp = bundled_panel().snps[105];
    EXPECT_NE(info.find("hidden effect SNP (simulated, written in no file): panel SNP 106, " + snp.id + " at " +
                        std::to_string(snp.base_pair)),
              std::string::npos)
        << info;
    // Written markers are numbered without the hidden one: marker 8 of the window is written as
    // marker 7, so the effect lies between written markers 6 and 7.
    EXPECT_NE(info.find("between written markers 6 and 7\n"), std::string::npos) << info;
    EXPECT_NE(info.find("x (ALT alleles at the hidden effect SNP)"), std::string::npos) << info;
    // The hidden marker is the effect marker, so none of the markers listed in the record may be
    // labelled as one.
    EXPECT_EQ(info.find("(effect marker)"), std::string::npos) << info;
}

// The seed chooses among the windows whose effect SNP is common enough, and
// run-info.txt's command brings back the same files.
TEST(Simulate, EffectMinFrequencyChoosesACommonEffectSnpReproducibly) {
    std::set<int> starts;
    for (const std::string seed : {"1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE("seed " + seed);
        temp_dir dir, again;
        const simulated_dataset data = generate(
            dir.path(), {"--seed", seed, "--families", "5", "--markers", "13", "--effect-marker", "7", "--effect",
                         "0.4", "--hide-effect-marker", "--effect-min-frequency", "0.3", "--missing", "0.05"});
        // The limit holds for the rarer of the two alleles: a minimum of 0.3 allows ALT
        // frequencies from 0.3 to 0.7.
        const double f = alt_frequency(bundled_panel(), data.effect_snp);
        EXPECT_GE(f, 0.3);
        EXPECT_LE(f, 0.7);
        starts.insert(data.first_snp);
        // No --start is given, so the seed has to choose the window, and running the recorded
        // command must arrive at the same one.
        generate(again.path(), recorded_command(dir.read("run-info.txt")));
        for (const char* name : {"parameters", "families.txt", "plink.ped", "plink.map"})
            EXPECT_EQ(dir.read(name), again.read(name)) << name;
    }
    // Six seeds must give at least four different windows; a choice that ignored the seed would
    // give one.
    EXPECT_GT(starts.size(), 3u);

    // A minimum of 0.5 leaves a band of one point, [0.5, 0.5], which no candidate SNP meets. In
    // the second case --start fixes the window, so marker 3 can only be SNP 3, and the message
    // gives that SNP's frequency instead of saying that no window fits.
    const std::vector<std::pair<std::vector<std::string>, std::string>> faults = {
        {{"--effect-marker", "3", "--effect-min-frequency", "0.5"},
         "no window of 12 panel SNPs has its effect SNP (marker 3) at an ALT frequency within [0.5, 0.5]"},
        {{"--effect-marker", "3", "--start", "1", "--effect-min-frequency", "0.3"},
         "--start 1 puts the effect marker on panel SNP 3, whose ALT frequency 0.15 lies outside [0.3, 0.7] "
         "(--effect-min-frequency)"},
    };
    for (const auto& [words, message] : faults) expect_generation_stops(words, message);
}

// The options for scans of many windows: the large panel, markers spread at a
// step or taken whole, crossovers along the map and an effect marker chosen
// by the seed. Each run is the same twice and again from run-info.txt's
// command, and the program's readers take it.
TEST(SimulateScale, LargePanelRunsAreReproducibleAndFitTheirOptions) {
    struct scan_case {
        std::vector<std::string> words;
        int markers;     // written
        int first_snp;   // 1-based; 0: chosen by the seed
        int step;
    };
    // The counts follow from the panel's 6722 SNPs. 300 markers with one hidden leave 299 written.
    // Steps of 20 from SNP 1 reach SNP 6721, the 337th taken. From SNP 6700 to the end there are
    // 23. 40 markers at steps of 3 from SNP 2001 end at SNP 2118.
    const std::vector<scan_case> cases = {
        {{"--markers", "300", "--recombination", "map", "--effect-marker", "random", "--hide-effect-marker", "--effect",
          "0.4", "--effect-min-frequency", "0.1", "--missing", "0.02"},
         299, 0, 1},
        {{"--markers", "all", "--snp-step", "20", "--recombination", "map", "--effect-marker", "random", "--effect",
          "-0.3"},
         337, 1, 20},
        {{"--markers", "all", "--start", "6700", "--recombination", "0.01", "--founders", "people"}, 23, 6700, 1},
        {{"--markers", "40", "--start", "2001", "--snp-step", "3", "--effect-marker", "12", "--effect", "1"},
         40, 2001, 3},
    };
    for (const scan_case& c : cases) {
        std::vector<std::string> words = {"--bundled-panel", "chr20-3mb", "--seed", "21", "--families", "12"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // Uses the first four words of the case, so each case needs at least that many.
        SCOPED_TRACE(c.words[0] + " " + c.words[1] + " " + c.words[2] + " " + c.words[3]);
        temp_dir one, two, again;
        const simulated_dataset data = generate(one.path(), words);
        generate(two.path(), words);
        generate(again.path(), recorded_command(one.read("run-info.txt")));
        for (const std::string& name : run_files) EXPECT_EQ(one.read(name), two.read(name)) << name;
        for (const char* name : {"parameters", "families.txt", "plink.ped", "plink.map"})
            EXPECT_EQ(one.read(name), again.read(name)) << name;

        EXPECT_EQ(data.marker_count, c.markers);
        if (c.first_snp > 0) {
            EXPECT_EQ(data.first_snp + 1, c.first_snp);
        }
        const run_parameters p = read_back(one.path()).params;
        ASSERT_EQ(p.marker_count, c.markers);
        // simulated_snps includes a hidden effect marker, so its entries are evenly spaced by the
        // step. marker_snps, used for the positions below, has the written markers alone and so
        // has a gap where one is hidden.
        const std::vector<int>& snps = data.simulated_snps;
        for (std::size_t k = 0; k < snps.size(); ++k) EXPECT_EQ(snps[k], data.first_snp + c.step * static_cast<int>(k));
        for (int j = 1; j <= p.marker_count; ++j) {
            const long long bp = large_panel().snps[static_cast<std::size_t>(data.marker_snps[j - 1])].base_pair;
            EXPECT_EQ(p.position[j], static_cast<double>(bp) / 100000) << "marker " << j;
        }
        EXPECT_NE(one.read("run-info.txt").find("panel: panel_chr20_3mb.txt, 600 haplotypes at 6722 SNPs\n"),
                  std::string::npos);
    }
}

// The seed's effect marker lies among the markers that may carry it: common
// enough, and between two written markers when hidden. It varies with the
// seed and leaves every other draw as a fixed effect marker makes it.
TEST(SimulateScale, RandomEffectMarkerIsAnEligibleMarkerOfTheWindow) {
    std::set<int> chosen;
    for (const std::string seed : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        SCOPED_TRACE("seed " + seed);
        const std::vector<std::string> words = {"--bundled-panel", "chr20-3mb", "--seed",  seed,  "--families", "5",
                                                "--markers",       "30",        "--start", "101", "--effect",   "0.5"};
        std::vector<std::string> random = words;
        random.insert(random.end(), {"--effect-marker", "random", "--hide-effect-marker", "--effect-min-frequency",
                                     "0.2"});
        temp_dir dir, fixed;
        const simulated_dataset data = generate(dir.path(), random);
        // A hidden effect marker needs a written marker on either side, so of the 30 markers the
        // first and the last are ruled out.
        ASSERT_GE(data.effect_marker, 2);
        ASSERT_LE(data.effect_marker, 29);
        // --start 101 is index 100, so marker m of the window is at index 100 + m - 1.
        EXPECT_EQ(data.effect_snp, 100 + data.effect_marker - 1);
        const double f = alt_frequency(large_panel(), data.effect_snp);
        EXPECT_GE(f, 0.2);
        EXPECT_LE(f, 0.8);
        chosen.insert(data.effect_marker);
        EXPECT_NE(dir.read("run-info.txt").find("effect marker: " + std::to_string(data.effect_marker) +
                                                " of the window, chosen by the seed among "),
                  std::string::npos);
        // Runs again with the chosen marker given as a number and without the frequency limit.
        // Equal files show that the draw which chose the marker did not shift the draws for
        // founders, children, traits or missing data.
        random = words;
        random.insert(random.end(), {"--effect-marker", std::to_string(data.effect_marker), "--hide-effect-marker"});
        generate(fixed.path(), random);
        for (const char* name : {"parameters", "families.txt", "plink.ped", "plink.map"})
            EXPECT_EQ(dir.read(name), fixed.read(name)) << name;
    }
    // At least four different markers from eight seeds show that the choice follows the seed.
    EXPECT_GT(chosen.size(), 3u);
}

// Recombinant children over a map distance of d Morgans: Haldane's
// (1 - exp(-2d)) / 2, and two intervals recombine independently (no
// interference). 100,000 meioses from fixed seeds, each rate within four
// standard errors.
TEST(SimulateRecombination, MapCrossoversComeAtHaldanesRate) {
    // Indexes from 0, so SNPs 38 and 39 are 37 and 38 here. The list runs from the panel's first
    // SNP to its last, with gaps of very different length.
    const std::vector<int> snps = {0, 37, 38, 1000, 3000, 6721};  // SNPs 38 and 39 share their cM
    const std::vector<double> morgans = morgan_positions(large_panel(), snps);
    // One parental haplotype is 0 throughout and the other 1, so each allele of the child tells
    // which of the two it came from.
    const allele_row a(snps.size(), 0), b(snps.size(), 1);
    // Two streams from one seed: the first draws which haplotype the child starts on, the second
    // where the crossovers fall.
    random_stream start = make_stream(5, stream_kind::pedigree), crossover = make_stream(5, stream_kind::crossover);
    constexpr int meioses = 100000;
    std::vector<int> recombinant(snps.size(), 0);  // between SNP 0 and SNP k
    int both = 0, started_on_a = 0;                // recombinant in 0..3 and in 3..5
    for (int n = 0; n < meioses; ++n) {
        const allele_row child = transmit_along_map(start, crossover, a, b, morgans);
        // A changed allele means an odd number of crossovers in between; an even number brings
        // back the first haplotype and is not seen. Haldane's formula gives the chance of an odd
        // number, so the two are comparable.
        for (std::size_t k = 1; k < snps.size(); ++k) recombinant[k] += child[k] != child[0];
        both += child[3] != child[0] && child[5] != child[3];
        started_on_a += child[0] == 0;
        // The two SNPs are zero Morgans apart, so no crossover can fall between them, in this or
        // in any other meiosis.
        EXPECT_EQ(child[1], child[2]) << "a crossover between SNPs at the same map position";
    }
    const auto haldane = [](double d) { return (1 - std::exp(-2 * d)) / 2; };
    const auto within = [](double observed_count, double p) {
        // The standard error of a rate over all meioses. At p = 0.5 it is about 0.0016, so four of
        // them allow a count about 632 away from 50,000.
        const double sd = std::sqrt(p * (1 - p) / meioses);
        return std::fabs(observed_count / meioses - p) <= 4 * sd;
    };
    for (std::size_t k = 1; k < snps.size(); ++k) {
        const double r = haldane(morgans[k] - morgans[0]);
        EXPECT_TRUE(within(recombinant[k], r))
            << "SNP " << snps[k] + 1 << ": " << recombinant[k] << " recombinants of " << meioses << ", expected "
            << r * meioses;
    }
    // The expected rates come from the same Morgan positions as the crossovers, so distances that
    // were all too small would still agree with each other. This fixed floor would not let them
    // pass.
    EXPECT_GT(recombinant[5], 5000);  // 6.6 cM: about 6,200 recombinants
    const double r1 = haldane(morgans[3] - morgans[0]), r2 = haldane(morgans[5] - morgans[3]);
    // Without interference, the chance of recombining in both intervals is the product of the two
    // rates; if one crossover hindered or favoured another nearby, the count would move away from
    // it.
    EXPECT_TRUE(within(both, r1 * r2)) << both << " double recombinants, expected " << r1 * r2 * meioses;
    EXPECT_TRUE(within(started_on_a, 0.5)) << started_on_a;
}

// Under --recombination map the crossovers draw from a stream of their own:
// the founders and every trait are those of a run without recombination, and
// the children differ from them only where a crossover fell.
TEST(SimulateRecombination, MapCrossoversLeaveTheOtherDrawsAlone) {
    const std::vector<std::string> words = {"--bundled-panel", "chr20-3mb", "--seed", "8", "--families", "300",
                                            "--markers", "all", "--snp-step", "50", "--noise-sd", "1"};
    std::vector<std::string> map_words = words;
    map_words.insert(map_words.end(), {"--recombination", "map"});
    temp_dir plain_dir, map_dir;
    const simulated_dataset plain = generate(plain_dir.path(), words), mapped = generate(map_dir.path(), map_words);
    int meioses = 0, recombinants = 0;
    for (std::size_t f = 0; f < plain.families.size(); ++f) {
        const auto& p = plain.families[f].persons;
        const auto& q = mapped.families[f].persons;
        ASSERT_EQ(p.size(), q.size());
        for (std::size_t k = 0; k < p.size(); ++k) {
            // No effect marker is given, so the trait does not depend on which alleles a child
            // inherits and can stay the same although the children's haplotypes differ.
            EXPECT_EQ(p[k].trait, q[k].trait);
            // Persons 0 and 1 are the parents. They are drawn before any crossover matters, so
            // their haplotypes must be equal in full.
            if (k < 2) {
                EXPECT_EQ(p[k].allele_a, q[k].allele_a);
                EXPECT_EQ(p[k].allele_b, q[k].allele_b);
                continue;
            }
            // Marker 1 comes from the parent's haplotype drawn first, in both runs.
            EXPECT_EQ(p[k].allele_a[0], q[k].allele_a[0]);
            EXPECT_EQ(p[k].allele_b[0], q[k].allele_b[0]);
            // Each child takes one haplotype from each parent, which makes two meioses. A
            // haplotype that differs counts once, however many crossovers it had.
            meioses += 2;
            recombinants += (p[k].allele_a != q[k].allele_a) + (p[k].allele_b != q[k].allele_b);
        }
    }
    // 6.6 cM from the first marker to the last: about 6% of meioses cross
    // over, and most crossovers change an allele at a later marker.
    EXPECT_GT(recombinants, 0.02 * meioses) << recombinants << " of " << meioses;
    // Over 6.6447 cM the chance of at least one crossover is 1 - exp(-0.066447), about 6.4%, which
    // lies under this limit. The lower limit leaves room for crossovers that change no allele
    // because the parent's two haplotypes agree from there on.
    EXPECT_LT(recombinants, 0.07 * meioses) << recombinants << " of " << meioses;
    EXPECT_NE(map_dir.read("run-info.txt")
                  .find("recombination: crossovers along the panel's genetic map by Haldane's model (one per Morgan "
                        "on average), 6.6447 cM from the first simulated SNP to the last\n"),
              std::string::npos)
        << map_dir.read("run-info.txt");
}

TEST(SimulateOptions, RejectsWhatCannotMakeARun) {
    const std::string see = " (see --help)\n";
    // Each message stands without the program's name in front and the pointer to --help behind,
    // which are added in the comparison. In the case with 20,000,000 families, a family of 9
    // children and two parents has 11 persons, and 20,000,000 * 11 * 10 markers is 2,200,000,000
    // genotypes, just over the limit.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--families", "3"}, "--out DIR is required"},
        {{"--out", "d", "--families", "0"}, "--families must be at least 1, found 0"},
        {{"--out", "d", "--families", "2x"}, "--families takes an integer, found \"2x\""},
        {{"--out", "d", "--children", "0..2"}, "--children must be at least 1, found 0"},
        {{"--out", "d", "--children", "3..2"}, "--children 3..2: the largest number comes before the smallest"},
        {{"--out", "d", "--missing", "0.7", "--half-missing", "0.4"},
         "--missing and --half-missing add up to more than 1"},
        {{"--out", "d", "--missing", "nan"}, "--missing takes a finite number, found \"nan\""},
        {{"--out", "d", "--markers", "5", "--effect-marker", "6"}, "--effect-marker 6 lies beyond the 5 markers"},
        {{"--out", "d", "--effect", "0.2"}, "--effect needs --effect-marker"},
        {{"--out", "d", "--data-file", "a b"},
         "--data-file takes a plain file name without blanks or '/', found \"a b\""},
        {{"--out", "d", "--output-file", "parameters"},
         "--output-file cannot be parameters, which the run writes or reads itself"},
        {{"--out", "d", "--data-file", "x.txt", "--output-file", "x.txt"},
         "--data-file and --output-file name the same file"},
        {{"--out", "d", "--founders", "mixed"}, "--founders takes haplotypes or people, found \"mixed\""},
        {{"--out", "d", "--merge=1"}, "--merge takes no value"},
        {{"--out", "d", "--seed"}, "--seed needs a value: N"},
        {{"--out", "d", "--sead", "4"}, "unknown option \"--sead\""},
        {{"--out", "d", "--hide-effect-marker"}, "--hide-effect-marker needs --effect-marker"},
        {{"--out", "d", "--markers", "1", "--effect-marker", "1", "--hide-effect-marker"},
         "--hide-effect-marker needs at least 2 markers, so that one is written"},
        {{"--out", "d", "--effect-min-frequency", "0.1"}, "--effect-min-frequency needs --effect-marker"},
        {{"--out", "d", "--effect-marker", "2", "--effect-min-frequency", "0.6"},
         "--effect-min-frequency must lie between 0 and 0.5, found 0.6"},
        {{"--out", "d", "--families", "20000000", "--children", "1..9", "--markers", "10"},
         "--families 20000000 of up to 9 children at 10 markers make more than 2147483647 genotypes"},
        {{"--out", "d", "--markers", "every"}, "--markers takes an integer, found \"every\""},
        {{"--out", "d", "--snp-step", "0"}, "--snp-step must be at least 1, found 0"},
        {{"--out", "d", "--recombination", "haldane"}, "--recombination takes a finite number, found \"haldane\""},
        {{"--out", "d", "--effect-marker", "any"}, "--effect-marker takes an integer, found \"any\""},
        {{"--out", "d", "--bundled-panel", "chr21"}, "--bundled-panel takes chr20 or chr20-3mb, found \"chr21\""},
        {{"--out", "d", "--panel", "p.txt", "--bundled-panel", "chr20-3mb"},
         "--panel and --bundled-panel both choose the panel; give one"},
        {{"--out", "d", "--markers", "2", "--effect-marker", "random", "--hide-effect-marker"},
         "--effect-marker random with --hide-effect-marker needs at least 3 markers, so that the effect lies between "
         "two written ones"},
        {{"--out", "d", "--markers", "all", "--hide-effect-marker"}, "--hide-effect-marker needs --effect-marker"},
    };
    for (const auto& [words, message] : cases) EXPECT_EQ(stop_text(words), "hapshare-simulate: " + message + see);

    // A value may follow its option after "=" or as the next word. A single number for --children
    // sets both ends of the range. The seed is the largest unsigned 64-bit number, which would not
    // survive being read as a signed integer or a double.
    const simulate_options o = parse_options({"--out=d", "--children", "4", "--seed=18446744073709551615"});
    EXPECT_EQ(o.out_dir, "d");
    EXPECT_EQ(o.min_children, 4);
    EXPECT_EQ(o.max_children, 4);
    EXPECT_EQ(o.seed, 18446744073709551615u);
    // --help is accepted without --out, which is otherwise required.
    EXPECT_TRUE(parse_options({"--help"}).help);

    // 11 markers from SNP 290 would end at SNP 300, one past the panel's 299. Start 0 leaves the
    // window to the seed, but 300 markers fit nowhere.
    for (const auto& [start, markers] : std::vector<std::pair<int, int>>{{290, 11}, {0, 300}}) {
        simulate_options window;
        window.start_snp = start;
        window.marker_count = markers;
        EXPECT_THROW(check_window(window, 299), run_stop);
    }

    // The faults that need the panel's size, and those of the seed's choices.
    const std::vector<std::pair<std::vector<std::string>, std::string>> panel_cases = {
        {{"--markers", "200", "--snp-step", "2"}, "--markers 200 at --snp-step 2 span 399 SNPs, more than the "
                                                  "panel's 299 SNPs"},
        {{"--markers", "100", "--start", "102", "--snp-step", "2"},
         "--start 102 with 100 markers at --snp-step 2 runs past the panel's 299 SNPs"},
        {{"--markers", "300"}, "--markers 300 exceeds the panel's 299 SNPs"},
        {{"--markers", "all", "--start", "300"}, "--start 300 lies beyond the panel's 299 SNPs"},
        {{"--markers", "all", "--effect-marker", "300"}, "--effect-marker 300 lies beyond the 299 markers"},
        {{"--markers", "all", "--snp-step", "150", "--effect-marker", "random", "--hide-effect-marker"},
         "--effect-marker random with --hide-effect-marker needs at least 3 markers, so that the effect lies between "
         "two written ones"},
        {{"--effect-marker", "random", "--effect-min-frequency", "0.5"},
         "no window of 12 panel SNPs has one of its markers 1 to 12 at an ALT frequency within [0.5, 0.5]"},
        {{"--effect-marker", "random", "--hide-effect-marker", "--start", "5", "--effect-min-frequency", "0.5"},
         "--start 5 gives a window none of whose markers 2 to 11 has an ALT frequency within [0.5, 0.5] "
         "(--effect-min-frequency)"},
    };
    // These go through generate, because parsing accepts them and the panel's size is what rules
    // them out. 200 markers at step 2 span 1 + 199 * 2 = 399 SNPs, and 100 from SNP 102 would end
    // at SNP 300. At step 150 the panel yields SNPs 1 and 151, one marker too few for a hidden
    // effect between two written ones.
    for (const auto& [words, message] : panel_cases) expect_generation_stops(words, message);
}

TEST(SimulatePanel, AltFrequencyAndRSquared) {
    temp_dir dir;
    // SNPs a b c d e as columns: b copies a, c is independent of a, d is a
    // rarer allele nested in a, e is monomorphic.
    dir.write("panel.txt", "#a:1:0:A:G b:2:0:A:G c:3:0:A:G d:4:0:A:G e:5:0:A:G\n11110\n11000\n00100\n00000\n");
    // The rows below the header are four haplotypes. Column a reads 1, 1, 0, 0, a frequency of
    // 0.5, and column d reads 1, 0, 0, 0, which is 0.25.
    const haplotype_panel panel = read_panel((dir.path() / "panel.txt").string());
    EXPECT_EQ(alt_frequency(panel, 0), 0.5);
    EXPECT_EQ(alt_frequency(panel, 3), 0.25);
    EXPECT_EQ(alt_frequency(panel, 4), 0);
    // For a and d, both ALT alleles occur together on 1 of 4 haplotypes, so D = 0.25 - 0.5 * 0.25
    // = 0.125, and D squared over 0.5 * 0.5 * 0.25 * 0.75 is 1/3. That pair is given in both
    // orders, which must agree. A SNP that does not vary has no correlation to compute, and its
    // value is 0 even with itself.
    const std::vector<std::tuple<int, int, double>> pairs = {{0, 0, 1},       {0, 1, 1}, {0, 2, 0}, {0, 3, 1.0 / 3},
                                                             {3, 0, 1.0 / 3}, {0, 4, 0}, {4, 4, 0}};
    for (const auto& [a, b, r2] : pairs) EXPECT_DOUBLE_EQ(r_squared(panel, a, b), r2) << a << " " << b;
}

// Crossovers along the map need a cM position for every SNP, never going
// back; panels read for other uses need neither.
TEST(SimulatePanel, MapPositionsMustBeNumbersInOrder) {
    temp_dir dir;
    dir.write("panel.txt", "#a:1:0.5:A:G b:2:x:A:G c:3:0.4:A:G d:4:1.5:A:G\n0101\n1010\n");
    const std::string path = (dir.path() / "panel.txt").string();
    const haplotype_panel panel = read_panel(path);
    // Centimorgans over 100 are Morgans: 0.5 and 1.5 become 0.005 and 0.015. SNPs b and c have
    // positions that cannot be used, but they are not asked for here, so they must not stop the
    // call.
    EXPECT_EQ(morgan_positions(panel, {0, 3}), (std::vector<double>{0.005, 0.015}));
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{0, 1}, "line 1: SNP b has the cM position \"x\", which is not a number (--recombination map places "
                 "crossovers by it)"},
        {{0, 2}, "line 1: SNP c lies at 0.4 cM, before the SNP ahead of it (--recombination map needs cM positions "
                 "that never decrease)"},
    };
    for (const auto& [snps, message] : cases) {
        try {
            morgan_positions(panel, snps);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const run_stop& stop) {
            // A fault in the panel file stops with status 1, unlike the usage faults above, which
            // stop with 2.
            EXPECT_EQ(stop.status, 1);
            EXPECT_EQ(stop.text, path + " " + message + "\n");
        }
    }
}

TEST(SimulatePanel, RejectsMalformedPanels) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#a:1:0.1:A:G b:2:0.2:C\n01\n10\n", "line 1: expected a SNP as ID:BP:CM:REF:ALT, found \"b:2:0.2:C\""},
        {"#a:5:0.1:A:G b:2:0.2:C:T\n01\n10\n", "line 1: SNP b lies before the SNP ahead of it"},
        {"#a:1:0.1:A:G b:2:0.2:C:T\n01\n1\n", "line 3: expected 2 alleles, found 1"},
        {"#a:1:0.1:A:G b:2:0.2:C:T\n01\n12\n", "line 3: alleles are written 0 (REF) or 1 (ALT), found \"2\""},
        {"#a:1:0.1:A:G b:2:0.2:C:T\n01\n10\n11\n",
         "line 5: expected an even number of haplotypes (two per person), found 3"},
    };
    for (const auto& [text, message] : cases) {
        temp_dir dir;
        dir.write("panel.txt", text);
        const std::string path = (dir.path() / "panel.txt").string();
        try {
            read_panel(path);
            // Shows the panel's text if it is read without a stop, which would otherwise let the
            // case pass unnoticed.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.text, path + " " + message + "\n");
        }
    }
}

}  // namespace
}  // namespace hapshare::simulate
