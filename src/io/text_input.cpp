#include "io/text_input.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "numeric/run_stop.h"

namespace hapshare {

bool read_whole_file(const std::string& path, std::string& contents) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    contents.clear();
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        contents.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    return std::ferror(file.get()) == 0;
}

void skip_lines(text_cursor& cursor, int n) {
    for (int i = 0; i < n && cursor.offset < cursor.text.size(); ++i) {
        const std::size_t newline = cursor.text.find('\n', cursor.offset);
        if (newline == std::string_view::npos) {
            cursor.offset = cursor.text.size();
            return;
        }
        cursor.offset = newline + 1;
        ++cursor.line;
    }
}

std::string_view current_line(const text_cursor& cursor) {
    if (cursor.offset >= cursor.text.size()) return {};
    std::string_view rest = cursor.text.substr(cursor.offset);
    const std::size_t newline = rest.find('\n');
    return newline == std::string_view::npos ? rest : rest.substr(0, newline);
}

bool at_end(const text_cursor& cursor) { return cursor.offset >= cursor.text.size(); }

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }
}  // namespace

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::vector<std::string_view> split_tab_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

bool is_blank(std::string_view line) {
    for (char c : line)
        if (!is_space(c)) return false;
    return true;
}

bool parse_int(std::string_view word, int& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

bool parse_real(std::string_view word, double& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return false;
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    return error == std::errc() && end == word.data() + word.size();
}

std::string quoted(std::string_view word) {
    constexpr std::size_t shown = 40;
    std::string text(1, '"');
    text.append(word.substr(0, shown));
    if (word.size() > shown) text.append("...");
    text.push_back('"');
    return text;
}

void input_error(const std::string& file, int line, const std::string& what) {
    stop_run(file + " line " + std::to_string(line) + ": " + what + "\n", 1);
}

}  // namespace hapshare
