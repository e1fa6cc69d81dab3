/*
 * Runs the scan and simulator programs for the tests and turns the text files they read and write
 * into word lists and back. simulate_fileset leaves PREFIX.ped and PREFIX.map in the test's
 * directory, where run_scan, started in that directory, finds them by their prefix. The fileset
 * reader splits lines at blanks and the writer joins words with single spaces, so a round trip
 * keeps the words but not the spacing.
 */
#include "tools/scan_support.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "io/text_input.h"

namespace hapshare::scan::testing {

namespace fs = std::filesystem;

run_result run_scan(const fs::path& dir, const std::vector<std::string>& args) {
    return hapshare::testing::run_program(dir, HAPSHARE_SCAN_BINARY, args);
}

void simulate_fileset(const temp_dir& dir, const std::string& prefix, int families, int markers, unsigned seed,
                      int start, int effect) {
    // The simulator gets a directory of its own, named after the prefix and removed at the end, so
    // filesets with different prefixes can lie side by side in `dir`.
    const fs::path out = dir.path() / ("simulated-" + prefix);
    const auto r = hapshare::testing::run_program(
        dir.path(), HAPSHARE_SIMULATE_BINARY,
        {"--out", out.string(), "--seed", std::to_string(seed), "--families", std::to_string(families), "--markers",
         std::to_string(markers), "--start", std::to_string(start), "--effect-marker", std::to_string(effect),
         "--effect", effect > 0 ? "1.0" : "0", "--missing", "0.02"});
    // A failed assertion returns from this function but not from the calling test; it stops here
    // before copy_file would throw over files that were not written.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::copy_file(out / "plink.ped", dir.path() / (prefix + ".ped"), fs::copy_options::overwrite_existing);
    fs::copy_file(out / "plink.map", dir.path() / (prefix + ".map"), fs::copy_options::overwrite_existing);
    fs::remove_all(out);
}

namespace {

std::vector<std::vector<std::string>> word_lines(const fs::path& path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // Blank lines are dropped, so an index into the result can fall behind the line number in
        // the file.
        if (!w.empty()) lines.push_back(w);
    }
    return lines;
}

void write_word_lines(const fs::path& path, const std::vector<std::vector<std::string>>& lines) {
    std::ofstream out(path);
    for (const auto& line : lines) {
        for (std::size_t k = 0; k < line.size(); ++k) out << (k > 0 ? " " : "") << line[k];
        out << "\n";
    }
}

}  // namespace

text_fileset read_text_fileset(const fs::path& prefix) {
    return {word_lines(prefix.string() + ".ped"), word_lines(prefix.string() + ".map")};
}

void write_text_fileset(const fs::path& prefix, const text_fileset& fileset) {
    write_word_lines(prefix.string() + ".ped", fileset.ped);
    write_word_lines(prefix.string() + ".map", fileset.map);
}

std::string final_files(const fs::path& scan) {
    // A "== name" line goes ahead of each file's text, so a failed comparison shows which file
    // differs.
    std::string all;
    for (const char* name : {"markers.tsv", "windows.tsv", "scan.svg", "scan.qq.svg"})
        all += std::string("== ") + name + "\n" + hapshare::testing::read_file(scan / name);
    return all;
}

std::vector<std::vector<std::string>> table_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        // The fields come as string_views and are copied into strings, because the next getline
        // overwrites `line`.
        for (const std::string_view field : split_tab_fields(line)) fields.emplace_back(field);
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace hapshare::scan::testing
