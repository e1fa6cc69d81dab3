#include "driver/read_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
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

// The outcome of reading a pedigree text: the stop's text, or the store.
struct pedigree_outcome {
    std::string stop;
    family_store store;
};

template <class Read>
pedigree_outcome read_outcome(Read read) {
    pedigree_outcome out;
    try {
        read(out.store);
    } catch (const run_stop& stop) {
        out.stop = stop.text + " (status " + std::to_string(stop.status) + ")";
    }
    return out;
}

void expect_same_store(const family_store& a, const family_store& b, int m, int trial) {
    ASSERT_EQ(a.family_count, b.family_count) << trial;
    ASSERT_EQ(a.max_children, b.max_children) << trial;
    for (int f = 1; f <= a.family_count; ++f) {
        ASSERT_EQ(a.child_count[f], b.child_count[f]) << trial;
        EXPECT_EQ(a.first_line[f], b.first_line[f]) << trial;
        for (int j = 1; j <= m; ++j) {
            EXPECT_EQ(a.father_a[f][j], b.father_a[f][j]) << trial;
            EXPECT_EQ(a.father_b[f][j], b.father_b[f][j]) << trial;
            EXPECT_EQ(a.mother_a[f][j], b.mother_a[f][j]) << trial;
            EXPECT_EQ(a.mother_b[f][j], b.mother_b[f][j]) << trial;
        }
        for (int c = 1; c <= a.child_count[f]; ++c) {
            EXPECT_EQ(a.trait[f][c], b.trait[f][c]) << trial;
            for (int j = 1; j <= m; ++j) {
                EXPECT_EQ(a.child_a[f][c][j], b.child_a[f][c][j]) << trial;
                EXPECT_EQ(a.child_b[f][c][j], b.child_b[f][c][j]) << trial;
            }
        }
    }
}

// The quick reading takes two markers' one-digit alleles at a time: each
// keeps its own marker's range, and a word that runs on past them (a digit
// glued on, leaving the count of values right) is not cut in two.
TEST(ReadPedigree, AllelesReadTwoMarkersAtATimeKeepEveryCheck) {
    struct allele_case {
        const char* alleles;  // the child's, at three markers of 3, 2 and 2 alleles
        bool stops;
    };
    const allele_case cases[] = {
        {"2 2 1 1 0 0", false},     {"2 2 2 1 0 0", true},  {"2 2 1 2 0 0", true},   {"0 1 0 10 1", true},
        {"0 1 0 1\t0 1", false},    {"0 1 0 1 0 1\r", false}, {"-1 -1 0 1 0 0", false}, {"1 1 1 1 1 1 ", false},
        {"0 1 0 1 0 1 9", true},    {"0 1 0 1 0", true},    {"3 0 0 0 0 0", true},   {"0 1 0 1 0 1x", true},
    };
    temp_dir dir;
    const std::string path = (dir.path() / "ped.txt").string();
    run_parameters p;
    p.data_file = "ped.txt";
    p.marker_count = 3;
    p.person_count = 3;
    p.allele_count = int_vector(1, 3);
    p.allele_count[1] = 3;
    p.allele_count[2] = 2;
    p.allele_count[3] = 2;
    for (const allele_case& c : cases) {
        const std::string text = std::string("header\n1 1 0 0 -9 0 1 0 1 1 1\n1 2 0 0 -9 2 2 0 0 1 0\n1 3 1 2 0.5 ") +
                                 c.alleles + "\n";
        dir.write("ped.txt", text);
        const pedigree_outcome in_turn = read_outcome([&](family_store& s) { parse_pedigree_in_turn(p, text, s); });
        EXPECT_EQ(!in_turn.stop.empty(), c.stops) << c.alleles << ": " << in_turn.stop;
        for (const int threads : {1, 3}) {
            const pedigree_outcome side = read_outcome([&](family_store& s) { parse_pedigree(p, text, s, threads); });
            const pedigree_outcome file = read_outcome([&](family_store& s) { read_pedigree_at(path, p, s, threads); });
            EXPECT_EQ(side.stop, in_turn.stop) << c.alleles;
            EXPECT_EQ(file.stop, in_turn.stop) << c.alleles;
            if (in_turn.stop.empty() && side.stop.empty() && file.stop.empty()) {
                expect_same_store(side.store, in_turn.store, 3, 0);
                expect_same_store(file.store, in_turn.store, 3, 0);
            }
        }
    }
}

// A file large enough to be read on several threads (about 1.6 MB: the
// reader starts a thread per 256 kB), clean and with one fault late in it:
// the same store, or the same stop, on 1, 2, 7 and 15 threads, from memory
// and from the file, as the reading in turn.
TEST(ReadPedigree, LargeFilesReadOnManyThreadsAsInTurn) {
    std::mt19937 rng(77);
    const int m = 40, families = 2000;
    run_parameters p;
    p.data_file = "ped.txt";
    p.marker_count = m;
    p.allele_count = int_vector(1, m);
    for (int j = 1; j <= m; ++j) p.allele_count[j] = 2 + static_cast<int>(j % 3 == 0);
    std::string text = "famid pid fid mid trait alleles\n";
    int persons = 0;
    for (int f = 1; f <= families; ++f) {
        const int lines = 3 + static_cast<int>(rng() % 3);
        for (int k = 0; k < lines; ++k, ++persons) {
            text.append(std::to_string(f)).append(" ").append(std::to_string(k + 1));
            if (k < 2)
                text.append(" 0 0 -9");
            else
                text.append(" 1 2 0.").append(std::to_string(rng() % 1000));
            for (int j = 1; j <= m; ++j)
                for (int h = 0; h < 2; ++h)
                    text.append(" ").append(
                        std::to_string(static_cast<int>(rng() % static_cast<unsigned>(p.allele_count[j] + 1)) - 1));
            text += f % 97 == 0 ? "\r\n" : "\n";
        }
        if (f % 211 == 0) text += "\n";
    }
    p.person_count = persons;
    ASSERT_GT(text.size(), 1500000u);
    temp_dir dir;
    const std::string path = (dir.path() / "ped.txt").string();
    std::string faulty = text;
    faulty.replace(faulty.rfind(" 1 2 0.") + 5, 1, "x");  // the last child's trait
    for (const std::string* t : {&text, &faulty}) {
        dir.write("ped.txt", *t);
        const pedigree_outcome in_turn = read_outcome([&](family_store& s) { parse_pedigree_in_turn(p, *t, s); });
        EXPECT_EQ(in_turn.stop.empty(), t == &text) << in_turn.stop;
        for (const int threads : {1, 2, 7, 15}) {
            const pedigree_outcome side = read_outcome([&](family_store& s) { parse_pedigree(p, *t, s, threads); });
            const pedigree_outcome file = read_outcome([&](family_store& s) { read_pedigree_at(path, p, s, threads); });
            ASSERT_EQ(side.stop, in_turn.stop) << threads;
            ASSERT_EQ(file.stop, in_turn.stop) << threads;
            if (in_turn.stop.empty()) {
                expect_same_store(side.store, in_turn.store, m, threads);
                expect_same_store(file.store, in_turn.store, m, threads);
            }
        }
    }
}

// Generated pedigree files, most of them with a fault or an odd spelling in
// a random place: the reading side by side, from memory or from the file in
// pieces, gives the straightforward reading's store, or stops with its very
// message, on any thread count.
TEST(ReadPedigree, SideBySideReadingIsTheReadingInTurn) {
    std::mt19937 rng(20250112);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Spellings of a value that parse the same, and words that break a line.
    const std::vector<std::string> odd_numbers = {"+1", "01", "-0", "+-1", "0000000001", "1"};
    const std::vector<std::string> faults = {"x",   "1.5", "--1", "99", "-2",   "2147483648", "nan", "inf", "1e400",
                                             "-",   "+",   "1x",  "",   "3 4", "-1e300", "1e200", "0x1", "\x01", "4", "9"};
    int stops = 0, clean = 0;
    temp_dir dir;
    const std::string path = (dir.path() / "ped.txt").string();
    for (int trial = 0; trial < 600; ++trial) {
        const int m = 1 + pick(5);
        run_parameters p;
        p.data_file = "ped.txt";
        p.marker_count = m;
        p.allele_count = int_vector(1, m);
        for (int j = 1; j <= m; ++j) p.allele_count[j] = 1 + pick(4);
        std::vector<std::vector<std::string>> lines;  // words of every person line
        const int families = 1 + pick(40);
        for (int f = 1; f <= families; ++f) {
            const int id = pick(4) == 0 ? f % 3 : 10 * f + pick(9);  // some ids recur later in the file
            const int persons = 3 + pick(4);
            for (int k = 0; k < persons; ++k) {
                std::vector<std::string> words = {std::to_string(id), std::to_string(k + 1), "0", "0"};
                words.push_back(pick(3) == 0 ? std::to_string(pick(100) - 50) : std::to_string(pick(1000) / 7.0));
                for (int j = 1; j <= m; ++j)
                    for (int h = 0; h < 2; ++h) words.push_back(std::to_string(pick(p.allele_count[j] + 1) - 1));
                lines.push_back(words);
            }
        }
        // Faults and odd spellings, none in a quarter of the files.
        const int changes = trial % 4 == 0 ? 0 : 1 + pick(3);
        for (int c = 0; c < changes; ++c) {
            auto& words = lines[static_cast<std::size_t>(pick(static_cast<int>(lines.size())))];
            const std::size_t w = static_cast<std::size_t>(pick(static_cast<int>(words.size())));
            switch (pick(6)) {
                case 0: words[w] = faults[static_cast<std::size_t>(pick(static_cast<int>(faults.size())))]; break;
                case 1: if (w >= 5 && words[w] == "1") words[w] = odd_numbers[static_cast<std::size_t>(pick(6))]; break;
                case 2: words.erase(words.begin() + static_cast<long>(w)); break;
                case 3: words.push_back("0"); break;
                case 4: words[0] = std::to_string(pick(3)); break;  // splits or joins families
                default: words[4] = pick(2) == 0 ? "inf" : "1e160"; break;  // a child's trait that fails
            }
        }
        const bool drop_a_line = pick(20) == 0;
        if (drop_a_line) lines.pop_back();
        std::string text = "free text\n";
        for (const auto& words : lines) {
            if (pick(30) == 0) text += pick(2) == 0 ? "\n" : " \t \n";  // blank lines are skipped
            for (std::size_t w = 0; w < words.size(); ++w) text += (w == 0 ? (pick(8) == 0 ? "  " : "") : pick(6) == 0 ? "\t " : " ") + words[w];
            text += pick(10) == 0 ? "\r\n" : "\n";
        }
        if (pick(4) == 0) text.pop_back();  // no newline at the end
        p.person_count = static_cast<int>(lines.size()) + (drop_a_line ? 1 : 0) - (pick(40) == 0 ? 1 : 0);

        const pedigree_outcome in_turn = read_outcome([&](family_store& s) { parse_pedigree_in_turn(p, text, s); });
        for (const int threads : {1, 3}) {
            const pedigree_outcome side = read_outcome([&](family_store& s) { parse_pedigree(p, text, s, threads); });
            ASSERT_EQ(side.stop, in_turn.stop) << "trial " << trial << "\n" << text;
            if (in_turn.stop.empty()) expect_same_store(side.store, in_turn.store, m, trial);
        }
        // The file read in pieces, lines cut anywhere (a piece of one byte,
        // pieces shorter and longer than a line), and whole.
        dir.write("ped.txt", text);
        for (const std::size_t piece : {1, 2, 7, 40, 333, 1 << 18}) {
            const pedigree_outcome from_file = read_outcome(
                [&](family_store& s) { read_pedigree_at(path, p, s, 1 + trial % 3, piece); });
            ASSERT_EQ(from_file.stop, in_turn.stop) << "trial " << trial << ", pieces of " << piece << "\n" << text;
            if (in_turn.stop.empty()) expect_same_store(from_file.store, in_turn.store, m, trial);
        }
        (in_turn.stop.empty() ? clean : stops) += 1;
    }
    EXPECT_GT(stops, 200);
    EXPECT_GT(clean, 150);
}

}  // namespace
}  // namespace hapshare
