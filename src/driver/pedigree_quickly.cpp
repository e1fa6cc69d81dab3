#include "driver/pedigree_quickly.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/text_input.h"
#include "numeric/work_team.h"

namespace hapshare {

namespace {

// parse_int's answer for a word: a plain decimal of up to nine digits with an
// optional minus (nearly every word of the file) is read here, anything else
// by parse_int itself.
bool word_int(std::string_view word, int& value) {
    const std::size_t sign = !word.empty() && word.front() == '-' ? 1 : 0;
    const std::size_t digits = word.size() - sign;
    if (digits == 0 || digits > 9) return parse_int(word, value);
    int v = 0;
    for (std::size_t i = sign; i < word.size(); ++i) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(word[i])) - '0';
        if (d > 9) return parse_int(word, value);
        v = 10 * v + static_cast<int>(d);
    }
    value = sign != 0 ? -v : v;
    return true;
}

// The first word of a line.
std::string_view first_word(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end])) ++end;
    return text.substr(i, end - i);
}

// Reads one person line into its place, allele 1 of marker j to a[j] and
// allele 2 to b[j], the trait to `trait`; false when the line would fail a
// check of its own (the count of values, an identifier, the trait, an allele
// or its range).
bool read_line_quickly(std::string_view text, const run_parameters& p, ranged_view<int> a, ranged_view<int> b,
                       double& trait) {
    const char* c = text.data();
    const char* const end = c + text.size();
    const auto skip_space = [&] {
        while (c != end && is_space(*c)) ++c;
    };
    // The next word, taken whole; empty at the end of the line.
    const auto next_word = [&] {
        skip_space();
        const char* start = c;
        while (c != end && !is_space(*c)) ++c;
        return std::string_view(start, static_cast<std::size_t>(c - start));
    };
    for (int n = 0; n < 4; ++n) {
        const std::string_view word = next_word();
        int id = 0;
        if (word.empty() || !word_int(word, id)) return false;
    }
    const std::string_view trait_word = next_word();
    if (trait_word.empty() || !parse_real(trait_word, trait)) return false;
    const int m = p.marker_count;
    const int* allele_count = &p.allele_count[1];
    // The next allele into `value`: a word of one digit, or a minus and one
    // digit, ending at a space or at the end of the line (nearly every
    // allele) is read here, any other word whole by word_int.
    const auto next_allele = [&](int& value) {
        skip_space();
        if (c == end) return false;
        const unsigned first_digit = static_cast<unsigned char>(c[0]) - static_cast<unsigned>('0');
        if (first_digit <= 9 && (c + 1 == end || is_space(c[1]))) {
            value = static_cast<int>(first_digit);
            c += 1;
            return true;
        }
        if (c[0] == '-' && c + 1 != end) {
            const unsigned digit = static_cast<unsigned char>(c[1]) - static_cast<unsigned>('0');
            if (digit <= 9 && (c + 2 == end || is_space(c[2]))) {
                value = -static_cast<int>(digit);
                c += 2;
                return true;
            }
        }
        return word_int(next_word(), value);
    };
    int* first = &a[1];
    int* second = &b[1];
    for (int j = 0; j < m;) {
        // Two markers' alleles at once when the next eight bytes are " d d d
        // d" (one space before each one-digit allele) and a space or the
        // line's end follows: most of a file.
        if (j + 1 < m && end - c >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, c, 8);
            constexpr std::uint64_t low = 0x00FF00FF00FF00FFull, high = 0x8000800080008000ull;
            const std::uint64_t digits = (word >> 8) & low;  // the odd bytes, one to each 16-bit lane
            const bool spaced = (word & low) == 0x0020002000200020ull;
            const bool at_least_0 = (((digits | high) - 0x0030003000300030ull) & high) == high;
            const bool at_most_9 = ((digits + 0x0046004600460046ull) & 0x0180018001800180ull) == 0;
            if (spaced && at_least_0 && at_most_9 && (c + 8 == end || is_space(c[8]))) {
                const std::uint64_t v = digits - 0x0030003000300030ull;
                const int a1 = static_cast<int>(v & 0xFF), b1 = static_cast<int>((v >> 16) & 0xFF);
                const int a2 = static_cast<int>((v >> 32) & 0xFF), b2 = static_cast<int>(v >> 48);
                if (a1 >= allele_count[j] || b1 >= allele_count[j] || a2 >= allele_count[j + 1] ||
                    b2 >= allele_count[j + 1])
                    return false;
                first[j] = a1, second[j] = b1, first[j + 1] = a2, second[j + 1] = b2;
                c += 8;
                j += 2;
                continue;
            }
        }
        int one = 0, two = 0;
        if (!next_allele(one) || !next_allele(two)) return false;
        if (one < -1 || one >= allele_count[j] || two < -1 || two >= allele_count[j]) return false;
        first[j] = one;
        second[j] = two;
        ++j;
    }
    skip_space();
    return c == end;
}

// Where the quick reading finds each person line: its number in the file and
// its place in the text (offsets into the text in memory, or into the file).
struct person_place {
    std::size_t begin;  // first byte of the line
    int length;         // without the newline
    int line;
};

// The person lines found so far, and the families they form: a family is a
// run of lines with the same first word.
struct person_layout {
    std::vector<person_place> places;
    std::vector<int> first_person{0};  // [f - 1]: index of family f's first line; then the end
    int previous_id = 0;
    int next_line = 1;  // number of the next line to start
    bool good = true;   // false once the quick reading has to give way
};

// Takes the complete lines of `piece`, which starts at offset `base` of the
// text, into `layout`; with `last` (the piece ends the text) a last line
// without a newline too. Returns the bytes taken: up to the last newline.
// Line 1 and blank lines are passed over as the careful reading does; the
// quick reading gives way at a first word that is not a plain integer or at
// more person lines than person_count.
std::size_t take_lines(const run_parameters& p, std::string_view piece, std::size_t base, bool last,
                       person_layout& layout) {
    std::size_t start = 0;
    while (layout.good && start < piece.size()) {
        const char* newline = static_cast<const char*>(std::memchr(piece.data() + start, '\n', piece.size() - start));
        if (newline == nullptr && !last) break;
        const std::size_t end = newline == nullptr ? piece.size() : static_cast<std::size_t>(newline - piece.data());
        const std::string_view text = piece.substr(start, end - start);
        const int line = layout.next_line++;
        if (line > 1 && !is_blank(text)) {
            int id = 0;
            if (static_cast<int>(layout.places.size()) == p.person_count || text.size() > INT_MAX ||
                !word_int(first_word(text), id)) {
                layout.good = false;
                break;
            }
            if (!layout.places.empty() && id != layout.previous_id)
                layout.first_person.push_back(static_cast<int>(layout.places.size()));
            layout.previous_id = id;
            layout.places.push_back({base + start, static_cast<int>(text.size()), line});
        }
        start = end + 1;
    }
    return std::min(start, piece.size());
}

// Room for the person lines of a text of `bytes`: person_count, unless the
// text is too short to hold that many (a line has 5 + 2M words).
std::size_t expected_person_lines(const run_parameters& p, std::size_t bytes) {
    const std::size_t shortest = 2 * (5 + 2 * static_cast<std::size_t>(std::max(p.marker_count, 0)));
    return std::min(static_cast<std::size_t>(std::max(p.person_count, 0)), bytes / shortest + 1);
}

// Where the quick reading takes the text of a run of person lines from: the
// text itself when it is in memory, else the open file, read a block at a
// time into each thread's own buffer, so that the whole file is never held.
struct person_text {
    std::string_view text;  // in memory, or:
    int descriptor = -1;
};

// The text from `begin` to `end`; false when the file cannot give it.
bool text_between(const person_text& source, std::size_t begin, std::size_t end, std::string& buffer,
                  std::string_view& text) {
    if (source.descriptor < 0) {
        text = source.text.substr(begin, end - begin);
        return true;
    }
    if (buffer.size() < end - begin) buffer.resize(end - begin);
    text = std::string_view(buffer.data(), end - begin);
    return read_at(source.descriptor, begin, buffer.data(), end - begin);
}

// The families laid out, then every line read straight into its place in
// the store, side by side on up to `thread_count` threads, a block of
// families at a time. When no check fails this is what
// read_persons_carefully makes; false (the store to be made again) when one
// would.
bool read_persons_quickly(const run_parameters& p, person_layout& layout, const person_text& source,
                          family_store& s, int thread_count) {
    if (!layout.good || layout.places.empty() || static_cast<int>(layout.places.size()) != p.person_count)
        return false;
    const std::vector<person_place>& places = layout.places;
    std::vector<int>& first_person = layout.first_person;
    first_person.push_back(static_cast<int>(places.size()));
    const int f_count = static_cast<int>(first_person.size()) - 1;
    const auto first_of = [&](int f) { return first_person[static_cast<std::size_t>(f) - 1]; };
    s.family_count = f_count;
    s.child_count = int_vector(1, f_count);
    s.first_line = int_vector(1, f_count);
    s.max_children = 0;
    for (int f = 1; f <= f_count; ++f) {
        const int person_lines = first_of(f + 1) - first_of(f);
        if (person_lines < 3) return false;  // a family needs a father, a mother and a child
        s.child_count[f] = person_lines - 2;
        s.first_line[f] = places[static_cast<std::size_t>(first_of(f))].line;
        s.max_children = std::max(s.max_children, s.child_count[f]);
    }
    allocate_family_arrays(s, p.marker_count);

    // Blocks of 32 families (about 30 kB at 40 markers): few reads of the
    // file, and enough blocks to share out.
    constexpr int block_families = 32;
    const int blocks = (f_count + block_families - 1) / block_families;
    std::vector<char> passed(static_cast<std::size_t>(blocks), 1);
    const double bytes = static_cast<double>(places.back().begin + places.back().length - places.front().begin);
    work_team team(useful_threads(thread_count, bytes, 256 * 1024));
    std::vector<worker_space<std::string>> buffers = make_worker_spaces<std::string>(&team);
    // On one thread every page of the allele arrays is asked for at once:
    // they are all written below.
    if (team.size() == 1) {
        const std::size_t parent_bytes = static_cast<std::size_t>(f_count) * p.marker_count * sizeof(int);
        for (int* block : {s.father_a.row_data(1), s.father_b.row_data(1), s.mother_a.row_data(1),
                           s.mother_b.row_data(1)})
            prefault_pages(block, parent_bytes);
        for (int* block : {s.child_a.data(), s.child_b.data()})
            prefault_pages(block, parent_bytes * static_cast<std::size_t>(s.max_children));
    }
    for_each_item(&team, 0, blocks - 1, 1, [&](int block, int worker) {
        const int first = 1 + block * block_families, last = std::min(f_count, first + block_families - 1);
        const person_place& opening = places[static_cast<std::size_t>(first_of(first))];
        const person_place& closing = places[static_cast<std::size_t>(first_of(last + 1)) - 1];
        std::string_view text;
        bool good = text_between(source, opening.begin, closing.begin + static_cast<std::size_t>(closing.length),
                                 buffers[static_cast<std::size_t>(worker)].value, text);
        for (int f = first; f <= last && good; ++f) {
            for (int k = 0; k < s.child_count[f] + 2 && good; ++k) {
                const person_place& place = places[static_cast<std::size_t>(first_of(f) + k)];
                const std::string_view line =
                    text.substr(place.begin - opening.begin, static_cast<std::size_t>(place.length));
                double trait = 0;
                if (k == 0) {
                    good = read_line_quickly(line, p, s.father_a[f], s.father_b[f], trait);
                } else if (k == 1) {
                    good = read_line_quickly(line, p, s.mother_a[f], s.mother_b[f], trait);
                } else {
                    good = read_line_quickly(line, p, s.child_a[f][k - 1], s.child_b[f][k - 1], trait) &&
                           std::isfinite(trait) && std::fabs(trait) <= largest_trait;
                    s.trait[f][k - 1] = trait;
                }
            }
        }
        passed[static_cast<std::size_t>(block)] = good;
    });
    return std::find(passed.begin(), passed.end(), 0) == passed.end();
}

// The person lines of the open file of `size` bytes, found a piece at a time
// through a buffer of `piece_bytes` (doubled for a longer line); false when
// the file cannot be read to its end or the quick reading has to give way.
bool lay_out_file(const run_parameters& p, int descriptor, std::size_t size, std::size_t piece_bytes,
                  person_layout& layout) {
    layout.places.reserve(expected_person_lines(p, size));
    std::string buffer(std::min(size, std::max<std::size_t>(piece_bytes, 1)), '\0');
    std::size_t held = 0;    // bytes of an unfinished line at the buffer's start
    std::size_t offset = 0;  // file offset of the buffer's start
    while (layout.good) {
        const std::size_t wanted = std::min(buffer.size() - held, size - offset - held);
        if (wanted == 0 && offset + held < size) {
            buffer.resize(2 * buffer.size());
            continue;
        }
        if (!read_at(descriptor, offset + held, buffer.data() + held, wanted)) return false;
        held += wanted;
        const bool last = offset + held == size;
        const std::size_t taken = take_lines(p, std::string_view(buffer.data(), held), offset, last, layout);
        if (last) break;
        std::memmove(buffer.data(), buffer.data() + taken, held - taken);
        offset += taken;
        held -= taken;
    }
    // A file that grew while it was read is read again, whole.
    char more = 0;
    return layout.good && pread(descriptor, &more, 1, static_cast<off_t>(size)) == 0;
}

}  // namespace

bool parse_pedigree_quickly(const run_parameters& p, std::string_view contents, family_store& s, int thread_count) {
    person_layout layout;
    layout.places.reserve(expected_person_lines(p, contents.size()));
    take_lines(p, contents, 0, true, layout);
    return read_persons_quickly(p, layout, person_text{contents}, s, thread_count);
}

bool read_pedigree_quickly(const run_parameters& p, int descriptor, std::size_t size, std::size_t piece_bytes,
                           family_store& s, int thread_count) {
    person_layout layout;
    return lay_out_file(p, descriptor, size, piece_bytes, layout) &&
           read_persons_quickly(p, layout, person_text{{}, descriptor}, s, thread_count);
}

}  // namespace hapshare
