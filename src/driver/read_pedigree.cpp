// The pedigree file: line 1 is free text; then one person per line, families
// on consecutive lines (father, mother, then the children). A line holds four
// integers (the family identifier first), the trait, and two alleles per
// marker. Blank lines are ignored wherever they stand.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/pedigree_quickly.h"
#include "driver/read_input.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

struct person_record {
    int line;
    int family_id;
    double trait;
};

struct family_extent {
    int first_person;  // index into the person records
    int person_lines;
};

std::string family_label(int family, int id) {
    return "family " + std::to_string(family) + " (identifier " + std::to_string(id) + ")";
}

// Closes a family: it needs a father, a mother and at least one child.
void check_family(const std::string& file, const std::vector<person_record>& persons, const family_extent& f,
                  int family) {
    const person_record& first = persons[f.first_person];
    if (f.person_lines == 1)
        input_error(file, first.line,
                    family_label(family, first.family_id) +
                        " has only one person line; a family needs a father, a mother and at least one child");
    if (f.person_lines == 2)
        input_error(file, first.line,
                    family_label(family, first.family_id) +
                        " has no children; a family needs a father, a mother and at least one child");
}

std::string value_label(int index) {
    if (index == 1) return "the family identifier";
    if (index <= 4) return "identifier value " + std::to_string(index);
    return "value " + std::to_string(index);
}

using person_lines = std::vector<std::pair<int, std::string_view>>;  // person lines with their numbers

// The person lines one after the other, checking each in turn: the first
// fault in the file stops the run, with its message.
void read_persons_carefully(const run_parameters& p, const person_lines& lines, family_store& s) {
    const std::string& file = p.data_file;
    const int m = p.marker_count;
    const std::size_t values_per_line = 5 + 2 * static_cast<std::size_t>(m);

    std::vector<person_record> persons;
    persons.reserve(lines.size());
    std::vector<int> alleles;  // 2 * M per person, in file order
    alleles.reserve(lines.size() * 2 * static_cast<std::size_t>(m));
    std::vector<family_extent> families;

    for (const auto& [line, text] : lines) {
        const std::vector<std::string_view> words = split_words(text);
        if (words.size() != values_per_line)
            input_error(file, line,
                        "expected " + std::to_string(values_per_line) + " values (4 identifiers, the trait and 2 x " +
                            std::to_string(m) + " alleles), found " + std::to_string(words.size()));
        int ids[4];
        for (int v = 0; v < 4; ++v)
            if (!parse_int(words[v], ids[v]))
                input_error(file, line, "expected " + value_label(v + 1) + " (an integer), found " + quoted(words[v]));

        const bool opens_family = persons.empty() || persons.back().family_id != ids[0];
        if (opens_family) {
            if (!families.empty()) check_family(file, persons, families.back(), static_cast<int>(families.size()));
            families.push_back({static_cast<int>(persons.size()), 0});
        }
        family_extent& family = families.back();
        ++family.person_lines;
        const bool is_child = family.person_lines > 2;
        const int family_number = static_cast<int>(families.size());

        double trait = 0;
        if (!parse_real(words[4], trait))
            input_error(file, line, "expected the trait (a number), found " + quoted(words[4]));
        if (is_child && !std::isfinite(trait))
            input_error(file, line,
                        "the trait of child " + std::to_string(family.person_lines - 2) + " of " +
                            family_label(family_number, ids[0]) + " must be a finite number, found " +
                            quoted(words[4]));
        // The test sums squares of traits (times sharing lengths); a trait
        // whose square overflows would make every statistic NaN or 0.
        if (is_child && std::fabs(trait) > largest_trait)
            input_error(file, line,
                        "the trait of child " + std::to_string(family.person_lines - 2) + " of " +
                            family_label(family_number, ids[0]) + " is too large for the test's sums, found " +
                            quoted(words[4]) + " (at most about 1.3e154, whose square is the largest double): "
                            "rescale the traits");

        for (int j = 1; j <= m; ++j) {
            for (int k = 0; k < 2; ++k) {
                const std::size_t w = 5 + 2 * static_cast<std::size_t>(j - 1) + k;
                int allele = 0;
                if (!parse_int(words[w], allele))
                    input_error(file, line,
                                "expected allele " + std::to_string(k + 1) + " of marker " + std::to_string(j) +
                                    " (an integer), found " + quoted(words[w]));
                const int alleles_here = p.allele_count[j];
                if (allele < -1 || allele >= alleles_here)
                    input_error(file, line,
                                "allele " + std::to_string(allele) + " at marker " + std::to_string(j) + " of " +
                                    family_label(family_number, ids[0]) + ", person line " +
                                    std::to_string(family.person_lines) + " of the family, lies outside -1.." +
                                    std::to_string(alleles_here - 1) + " (the marker has " +
                                    std::to_string(alleles_here) + " alleles)");
                alleles.push_back(allele);
            }
        }
        persons.push_back({line, ids[0], trait});
    }
    check_family(file, persons, families.back(), static_cast<int>(families.size()));

    const int f_count = static_cast<int>(families.size());
    s.family_count = f_count;
    s.child_count = int_vector(1, f_count);
    s.first_line = int_vector(1, f_count);
    s.max_children = 0;
    for (int f = 1; f <= f_count; ++f) {
        s.child_count[f] = families[f - 1].person_lines - 2;
        s.first_line[f] = persons[families[f - 1].first_person].line;
        if (s.child_count[f] > s.max_children) s.max_children = s.child_count[f];
    }
    allocate_family_arrays(s, m);

    for (int f = 1; f <= f_count; ++f) {
        const family_extent& family = families[f - 1];
        for (int k = 0; k < family.person_lines; ++k) {
            const std::size_t person = static_cast<std::size_t>(family.first_person + k);
            const int* pair = alleles.data() + person * 2 * static_cast<std::size_t>(m);
            ranged_view<int> a, b;
            if (k == 0) {
                a = s.father_a[f];
                b = s.father_b[f];
            } else if (k == 1) {
                a = s.mother_a[f];
                b = s.mother_b[f];
            } else {
                a = s.child_a[f][k - 1];
                b = s.child_b[f][k - 1];
                s.trait[f][k - 1] = persons[person].trait;
            }
            for (int j = 1; j <= m; ++j) {
                a[j] = pair[2 * (j - 1)];
                b[j] = pair[2 * (j - 1) + 1];
            }
        }
    }
}

}  // namespace

void read_pedigree(const run_parameters& p, family_store& s) { read_pedigree_at(p.data_file, p, s); }

void read_pedigree_at(const std::string& path, const run_parameters& p, family_store& s, int thread_count,
                      std::size_t piece_bytes) {
    // A file without a fault (nearly every one) is read twice in pieces: once
    // for where its lines lie, then a block of families at a time side by
    // side, never whole, since a first touch of fresh memory costs more than
    // the reading. A fault is found, and named, by reading it whole, in turn.
    std::size_t size = 0;
    const int descriptor = open_text_file(path, size, p.data_file);
    if (descriptor >= 0) {
        const struct closer {
            int descriptor;
            ~closer() { close(descriptor); }
        } open_file{descriptor};
        if (read_pedigree_quickly(p, descriptor, size, piece_bytes, s, thread_count)) return;
        s = family_store{};
    }
    std::string contents;
    if (!read_whole_file(path, contents, p.data_file))
        stop_run("can't open the file " + p.data_file + " for reading in current directory\n", 1);
    parse_pedigree_in_turn(p, contents, s);
}

namespace {

// The person lines, after the count of them is checked against person_count.
person_lines list_person_lines(const run_parameters& p, std::string_view contents) {
    const std::string& file = p.data_file;
    text_cursor cursor{contents};
    skip_lines(cursor, 1);
    int last_line = 1;
    person_lines lines;
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const std::string_view text = current_line(cursor);
        last_line = cursor.line;
        if (is_blank(text)) continue;
        if (static_cast<int>(lines.size()) == p.person_count)
            input_error(file, cursor.line,
                        "the file holds more than " + std::to_string(p.person_count) +
                            " person lines, but person_count in parameters is " + std::to_string(p.person_count));
        lines.emplace_back(cursor.line, text);
    }
    if (static_cast<int>(lines.size()) < p.person_count)
        input_error(file, last_line,
                    "the file holds " + std::to_string(lines.size()) +
                        " person lines, but person_count in parameters is " + std::to_string(p.person_count));

    return lines;
}

}  // namespace

void parse_pedigree(const run_parameters& p, std::string_view contents, family_store& s, int thread_count) {
    // A text without a fault (nearly every one) is read side by side; a
    // fault is then found, and named, by reading the lines in turn.
    if (parse_pedigree_quickly(p, contents, s, thread_count)) return;
    s = family_store{};
    parse_pedigree_in_turn(p, contents, s);
}

void parse_pedigree_in_turn(const run_parameters& p, std::string_view contents, family_store& s) {
    read_persons_carefully(p, list_person_lines(p, contents), s);
}

void centre_traits(family_store& s) {
    double sum = 0;
    double count = 0;
    for (int f = 1; f <= s.family_count; ++f)
        for (int c = 1; c <= s.child_count[f]; ++c) {
            sum += s.trait[f][c];
            count += 1;
        }
    if (count == 0) return;
    const double mean = sum / count;
    for (int f = 1; f <= s.family_count; ++f)
        for (int c = 1; c <= s.child_count[f]; ++c) s.trait[f][c] -= mean;
}

}  // namespace hapshare
