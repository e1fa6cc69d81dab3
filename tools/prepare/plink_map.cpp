/*
 * Turns the text of a .map or .bim file into a list of markers in line order. read_map and
 * read_bim differ only in the column rule and the wording of the expected layout that they hand to
 * read_marker_lines, which reads for both. A bad line is reported through input_error with its
 * path and line number; a file that can't be opened, or that holds no marker, ends the run.
 */
#include "prepare/plink_map.h"

#include <charconv>
#include <string_view>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

namespace {

// Accepts the word only when the number fills all of it: for "12x" from_chars succeeds with 12 but
// stops at the x, so the end check refuses it. A number too large for long long fails through
// `error`. A minus sign is accepted, so a negative position is passed on to the caller.
long long parse_position(const std::string& path, int line, std::string_view word) {
    long long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        input_error(path, line, "expected the base-pair position (an integer), found " + quoted(word));
    return value;
}

// Reads the lines of a marker file; `position_of` gives, for a line's
// number of columns, the column of the position, or -1 when the format does
// not allow that many.
template <class Columns>
std::vector<source_marker> read_marker_lines(const std::string& path, const std::string& layout, Columns position_of) {
    std::string contents;
    if (!read_whole_file(path, contents)) stop_run("can't open the file " + path + " for reading\n", 1);
    std::vector<source_marker> markers;
    text_cursor cursor{contents};
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const auto words = split_words(current_line(cursor));
        if (words.empty()) continue;
        // For a .map line of 4 words this is 3, for one of 3 words it is 2. Chromosome and id are
        // words 0 and 1 in each layout.
        const int column = position_of(words.size());
        if (column < 0)
            input_error(path, cursor.line,
                        "expected " + layout + ", found " + std::to_string(words.size()) + " columns");
        source_marker m;
        m.chromosome = std::string(words[0]);
        m.position = parse_position(path, cursor.line, words[column]);
        // Comes after the position because an id of "." is built from it.
        m.id = marker_name(std::string(words[1]), m.chromosome, m.position);
        // Only .bim lines get here with six words, since read_map's column rule refuses six; a
        // .map marker keeps its allele list empty.
        if (words.size() == 6) {
            // Two equal letters would make the marker monomorphic by mistake
            // ("0 0", no allele known, stays legal).
            if (words[4] == words[5] && words[4] != "0")
                input_error(path, cursor.line,
                            "marker " + m.id + " lists the same allele twice (" + std::string(words[4]) + " and " +
                                std::string(words[5]) + "); a .bim line names two different alleles (0 for one "
                                "that is not known)");
            m.alleles = {std::string(words[4]), std::string(words[5])};
        }
        markers.push_back(std::move(m));
    }
    if (markers.empty()) stop_run(path + ": the file holds no marker\n", 1);
    return markers;
}

}  // namespace

// With id ".", chromosome "7" and position 1500 the name is "7:1500".
std::string marker_name(const std::string& id, const std::string& chromosome, long long position) {
    return id == "." ? chromosome + ":" + std::to_string(position) : id;
}

std::vector<source_marker> read_map(const std::string& path) {
    return read_marker_lines(path, "4 columns (chromosome, id, centimorgans, position) or 3 (without centimorgans)",
                             [](std::size_t n) { return n == 4 ? 3 : n == 3 ? 2 : -1; });
}

std::vector<source_marker> read_bim(const std::string& path) {
    return read_marker_lines(path, "6 columns (chromosome, id, centimorgans, position, allele 1, allele 2)",
                             [](std::size_t n) { return n == 6 ? 3 : -1; });
}

}  // namespace hapshare::prepare
