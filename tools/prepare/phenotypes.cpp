/*
 * Turns phenotype words into trait values, one per person and in the order of the persons given.
 * Both entry points end in classify, which alone decides what is missing, what is a number and
 * what ends the run. The file route first indexes all lines by family and person id, then looks up
 * each person and marks the lines used, so that leftovers can be reported.
 */
#include "prepare/phenotypes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "driver/parameters_writer.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/report_text.h"

namespace hapshare::prepare {

namespace {

// Lowers ASCII letters by hand, so the result does not depend on the locale.
bool is_missing_word(std::string_view word) {
    std::string lower;
    for (char c : word) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return lower == "na" || lower == "nan" || lower == "-nan" || lower == "+nan";
}

trait_value classify(std::string_view word, const source_line& where, const std::string& fid, const std::string& iid) {
    trait_value t;
    double value = 0;
    // This test comes before the number test, which would end the run on a nan instead of treating
    // it as missing. The untouched default, not present and with empty text, is the missing value.
    if (is_missing_word(word)) return t;
    if (!parse_real(word, value) || !std::isfinite(value))
        input_error(where.file, where.line,
                    "the phenotype of " + iid + " (family " + fid + ") is not a finite number: " + quoted(word) +
                        " (write -9 or NA for a missing value)");
    // Compared as a number, not as text, so other spellings of the same value, such as -9.0, are
    // missing too.
    if (value == -9) return t;
    t.present = true;
    t.text = shortest_real_text(value);
    return t;
}

// Only these four spellings count: a line starting with "Fid" is taken as data.
bool is_header(std::string_view first_word) {
    return first_word == "FID" || first_word == "#FID" || first_word == "fid" || first_word == "#fid";
}

// The phenotype column a header line names (2 and up); ends the run when
// the header lacks it.
std::size_t named_column(const std::string& path, int line, const std::vector<std::string_view>& header,
                         const std::string& name) {
    // Collects the names passed over, so the error can show what the header offers. In "FID IID h
    // w", asking for w returns 3; if a name occurs twice, the first column wins.
    std::string names;
    for (std::size_t c = 2; c < header.size(); ++c) {
        if (header[c] == name) return c;
        names += (c > 2 ? ", " : "") + std::string(header[c]);
    }
    input_error(path, line,
                "no phenotype column named " + quoted(name) + " (the header names: " +
                    (names.empty() ? "none" : names) + ")");
}

// The text is kept unparsed, and the line number lets later errors point back into the file.
struct phenotype_entry {
    std::string text;
    int line;
    bool used = false;
};
using phenotype_lines = std::map<std::pair<std::string, std::string>, phenotype_entry>;  // by (FID, IID)

// Every data line's value of the chosen column.
phenotype_lines read_phenotype_lines(const std::string& path, const std::string& column_name) {
    std::string contents;
    if (!read_whole_file(path, contents)) stop_run("can't open the file " + path + " for reading\n", 1);
    text_cursor cursor{contents};
    std::size_t columns = 0;  // of the first line, header or not; every line must have as many
    std::size_t column = 2;
    phenotype_lines by_person;
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const auto words = split_words(current_line(cursor));
        if (words.empty()) continue;
        // Zero columns means no non-blank line has been seen yet, so this block runs once, for the
        // first such line.
        if (columns == 0) {
            columns = words.size();
            if (is_header(words[0])) {
                if (columns < 3)
                    input_error(path, cursor.line, "the header names no phenotype column after FID and IID");
                if (!column_name.empty()) column = named_column(path, cursor.line, words, column_name);
                continue;
            }
            // Without a header there is nothing to match the requested name against; falling back
            // to the third column could pick the wrong trait unnoticed.
            if (!column_name.empty())
                input_error(path, cursor.line,
                            "--pheno-name needs a header line naming the columns (FID IID " + column_name +
                                " ...), but the first line is data");
        }
        // The second test catches a headerless file whose first line has under three columns: with
        // two, the counts agree, but the message still asks for three. Passing both tests also
        // makes words[column] below a valid index.
        if (words.size() != columns || words.size() < 3)
            input_error(path, cursor.line,
                        "expected " + std::to_string(std::max<std::size_t>(columns, 3)) +
                            " columns (FID, IID and the phenotypes), found " + std::to_string(words.size()));
        const auto key = std::make_pair(std::string(words[0]), std::string(words[1]));
        // emplace leaves an existing entry alone, so on a duplicate `at` still holds the first
        // line's number for the message.
        const auto [at, fresh] = by_person.emplace(key, phenotype_entry{std::string(words[column]), cursor.line});
        if (!fresh)
            input_error(path, cursor.line,
                        "a second line for " + key.second + " (family " + key.first + "; the first is line " +
                            std::to_string(at->second.line) + ")");
    }
    return by_person;
}

}  // namespace

std::vector<trait_value> traits_from_pedigree(const std::vector<source_person>& persons) {
    std::vector<trait_value> traits;
    traits.reserve(persons.size());
    for (const source_person& p : persons) traits.push_back(classify(p.phenotype, p.where, p.fid, p.iid));
    return traits;
}

std::vector<trait_value> traits_from_file(const std::vector<source_person>& persons, const std::string& path,
                                          const std::string& column_name, std::vector<std::string>& notes) {
    phenotype_lines by_person = read_phenotype_lines(path, column_name);
    std::vector<trait_value> traits;
    traits.reserve(persons.size());
    int without_line = 0;
    for (const source_person& p : persons) {
        const auto found = by_person.find({p.fid, p.iid});
        if (found == by_person.end()) {
            ++without_line;
            // An empty trait is added even without a line, to keep traits[i] belonging to
            // persons[i].
            traits.emplace_back();
            continue;
        }
        found->second.used = true;
        // Values are judged only here, for persons in the pedigree; a malformed value on a line
        // for somebody else is ignored with that line.
        traits.push_back(classify(found->second.text, {path, found->second.line}, p.fid, p.iid));
    }
    int unused = 0;
    for (const auto& [key, e] : by_person) unused += !e.used;
    if (without_line > 0)
        notes.push_back(count_of(without_line, "person has", "persons have") + " no line in " + path +
                        ": phenotype missing");
    if (unused > 0)
        notes.push_back("ignored " + count_of(unused, "line", "lines") + " of " + path +
                        " for persons not in the pedigree");
    return traits;
}

}  // namespace hapshare::prepare
