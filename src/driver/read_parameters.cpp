// The `parameters` file: fixed lines, each value at the start of its line and
// preceded by one or two lines of free text; text after a value is ignored.
#include <cmath>
#include <string>
#include <vector>

#include "driver/read_input.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

// Walks the fixed layout with a cursor and a line number that skip moves together. The value
// methods look at the cursor's current line without advancing it, so several can examine the same
// line. Each returns its checked value or reports through input_error, which lets calls nest:
// integer_line parses, then at_least bounds the result.
struct parameter_reader {
    // Held by reference, so the path given to parse_parameters must outlive the reader.
    const std::string& file;
    text_cursor cursor;
    int line = 1;  // the line the layout expects next, counted on past the end of a short file

    void skip(int n) {
        skip_lines(cursor, n);
        line += n;
    }

    // The words of the value line at the cursor; rejects a missing or empty line.
    std::vector<std::string_view> value_words(const std::string& what) const {
        if (at_end(cursor)) input_error(file, line, "expected " + what + ", found the end of the file");
        std::vector<std::string_view> words = split_words(current_line(cursor));
        if (words.empty()) input_error(file, line, "expected " + what + ", found an empty line");
        return words;
    }

    int integer(std::string_view word, const std::string& what) const {
        int value = 0;
        if (!parse_int(word, value))
            input_error(file, line, "expected " + what + " (an integer), found " + quoted(word));
        return value;
    }

    double real(std::string_view word, const std::string& what) const {
        double value = 0;
        if (!parse_real(word, value))
            input_error(file, line, "expected " + what + " (a number), found " + quoted(word));
        // A NaN would otherwise slip through the order test on marker positions, where every
        // comparison with it is false.
        if (!std::isfinite(value))
            input_error(file, line, what + " must be a finite number, found " + quoted(word));
        return value;
    }

    int integer_line(const std::string& what) const { return integer(value_words(what)[0], what); }

    int at_least(int value, int minimum, const std::string& what) const {
        if (value < minimum)
            input_error(file, line,
                        what + " must be at least " + std::to_string(minimum) + ", found " + std::to_string(value));
        return value;
    }

    // Exactly `count` numbers lead the line; a further number means the list
    // is longer than marker_count says (words after the list are a comment).
    std::vector<std::string_view> list_words(int count, const std::string& what) const {
        // With a count of 3, "10 20 30 kb" passes, as the leading run of numbers is 3. "10 20 x"
        // stops with x named, "10 20" stops because only 2 were found, and "10 20 30 40" stops
        // because 4 were. A comment that starts with a number therefore counts as part of the
        // list.
        std::vector<std::string_view> words = value_words(what);
        std::size_t numbers = 0;
        double ignored = 0;
        while (numbers < words.size() && parse_real(words[numbers], ignored)) ++numbers;
        if (numbers < static_cast<std::size_t>(count) && numbers < words.size())
            input_error(file, line, "expected " + what + ", found " + quoted(words[numbers]));
        // Dropping the first word of what turns "the marker positions" into "expected 3 marker
        // positions".
        if (numbers != static_cast<std::size_t>(count))
            input_error(file, line,
                        "expected " + std::to_string(count) + " " + what.substr(what.find(' ') + 1) +
                            " (marker_count), found " + std::to_string(numbers));
        // Trailing comment words are still included, so callers must index only the first count
        // entries.
        return words;
    }
};

}  // namespace

void read_parameters(const std::string& parameters_path, run_parameters& p) {
    std::string contents;
    if (!read_whole_file(parameters_path, contents))
        stop_run("can't open the file " + parameters_path + " for reading in current directory\n", 1);
    // The reader's words are views into contents, which has to live until the parse is over.
    parse_parameters(parameters_path, contents, p);
}

void parse_parameters(const std::string& parameters_path, std::string_view contents, run_parameters& p) {
    parameter_reader in{parameters_path, text_cursor{contents}};

    in.skip(2);
    p.analysis_mode = in.integer_line("analysis_mode");

    in.skip(2);
    {
        const auto words = in.value_words("the data file and the output file names");
        if (words.size() < 2)
            input_error(parameters_path, in.line,
                        "expected the data file and the output file names, found only " + quoted(words[0]));
        p.data_file = std::string(words[0]);
        p.output_file = std::string(words[1]);
    }

    in.skip(2);
    p.trait_mode = in.integer_line("trait_mode");

    in.skip(2);
    // Read before both lists, since it fixes how many numbers each must hold.
    const int m = in.at_least(in.integer_line("marker_count"), 1, "marker_count");
    p.marker_count = m;

    in.skip(2);
    {
        const auto words = in.list_words(m, "the marker positions");
        p.position = dvector(1, m);
        // Keeps the spelling from the file for the results table. It is indexed from 0 while
        // position is indexed from 1, so marker i is at i - 1 here.
        p.position_text.assign(words.begin(), words.begin() + m);
        for (int i = 1; i <= m; ++i)
            p.position[i] = in.real(words[i - 1], "marker position " + std::to_string(i)) / 100000;
        // Equal neighbours pass: 100, 300, 300 is accepted, while 100, 300, 200 stops at marker 3.
        // The message quotes the words as written, not the divided values.
        for (int i = 2; i <= m; ++i)
            if (p.position[i] < p.position[i - 1])
                input_error(parameters_path, in.line,
                            "marker positions must not decrease, but marker " + std::to_string(i) + " (" +
                                std::string(words[i - 1]) + ") lies before marker " + std::to_string(i - 1) + " (" +
                                std::string(words[i - 2]) + ")");
    }

    in.skip(2);
    {
        const auto words = in.list_words(m, "the allele counts");
        p.allele_count = int_vector(1, m);
        for (int i = 1; i <= m; ++i) {
            const std::string what = "the allele count of marker " + std::to_string(i);
            // The pedigree reader accepts alleles from -1 to this count less one, so a count of 1
            // leaves -1 and 0.
            p.allele_count[i] = in.at_least(in.integer(words[i - 1], what), 1, what);
        }
    }

    in.skip(2);
    p.replicate_count = in.integer_line("replicate_count");
    // In other modes the value is stored as read, even zero or negative.
    if (p.analysis_mode == 2) in.at_least(p.replicate_count, 1, "replicate_count");

    in.skip(2);
    // The pedigree must hold exactly this many person lines. At least one is needed, because the
    // careful reading closes its last family without testing that there is one.
    p.person_count = in.at_least(in.integer_line("person_count"), 1, "person_count");

    // Three rather than two: this value has two lines of text before it.
    in.skip(3);
    p.segment_length = in.at_least(in.integer_line("segment_length"), 1, "segment_length");

    in.skip(2);
    p.merge_switch = in.integer_line("merge_switch");

    // Without merging, the file may end after merge_switch, and rare_cutoff keeps the value it had
    // on entry.
    if (p.merge_switch == 1) {
        in.skip(2);
        p.rare_cutoff = in.real(in.value_words("rare_cutoff")[0], "rare_cutoff");
    }
}

}  // namespace hapshare
