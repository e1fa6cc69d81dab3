/*
 * Opens, loads and takes apart text input. open_text_file makes the checks and read_whole_file
 * builds on it to fill a string; the cursor functions and splitters then hand out views into such
 * text without copying it. The string behind a cursor must therefore stay alive and unchanged
 * while its lines, words or fields are in use. A false or -1 leaves the message to the caller,
 * while stop_run and input_error end the run.
 */
#include "io/text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "io/file_checks.h"
#include "numeric/memory_budget.h"
#include "numeric/run_stop.h"

namespace hapshare {

int open_text_file(const std::string& path, std::size_t& size, const std::string& shown) {
    // Opened without waiting (a named pipe would block until a writer came),
    // then refused unless it is a regular file: a device or a pipe has no
    // end to read to.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status{};
    // A directory opens without error under O_RDONLY, so it has to be caught here. Asking the
    // descriptor, not the path, ties the checks to the file that will be read.
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        std::string kind = irregular_kind(path);
        if (kind.empty()) kind = file_kind_text(status.st_mode);
        stop_run("can't read the file " + (shown.empty() ? path : shown) + ": it is " + kind +
                     ", not a regular file\n",
                 1);
    }
    // Set only for a regular file; on -1 the caller's value is untouched.
    size = static_cast<std::size_t>(status.st_size);
    if (size > memory_left()) {
        close(descriptor);
        stop_run("can't read the file " + (shown.empty() ? path : shown) + ": its " + memory_size_text(size) +
                     " do not fit in the " + memory_size_text(memory_left()) + " of memory the run has left\n",
                 1);
    }
    return descriptor;
}

bool read_whole_file(const std::string& path, std::string& contents, const std::string& shown) {
    std::size_t size = 0;
    const int descriptor = open_text_file(path, size, shown);
    if (descriptor < 0) return false;
    contents.clear();
    // The size only saves reallocations: the loop reads until read returns 0, so a file that grew
    // or shrank since fstat is still taken to its actual end.
    contents.reserve(size);
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    // A byte-order mark, as some Windows editors write at the start of UTF-8
    // text, is no part of the first line.
    if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) contents.erase(0, 3);
    // After a failed read, contents holds whatever came before the error.
    return !failed;
}

// pread leaves the descriptor's file position alone. A short read is resumed: with 10 bytes wanted
// and 4 received, into and offset advance by 4 and 6 remain.
bool read_at(int descriptor, std::size_t offset, char* into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = pread(descriptor, into, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        offset += static_cast<std::size_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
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
    // A blank line gives an empty view too; at_end tells the two apart.
    if (cursor.offset >= cursor.text.size()) return {};
    std::string_view rest = cursor.text.substr(cursor.offset);
    const std::size_t newline = rest.find('\n');
    return newline == std::string_view::npos ? rest : rest.substr(0, newline);
}

bool at_end(const text_cursor& cursor) { return cursor.offset >= cursor.text.size(); }

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    split_words(line, words);
    return words;
}

void split_words(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        // Trailing white space leaves i equal to start, which would otherwise add an empty word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
}

std::vector<std::string_view> split_tab_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // n tabs give n + 1 fields, so an empty line has one empty field.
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
    // from_chars accepts a leading minus but no plus.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // "12x" stops at the x and fails, though value is already 12; use value only after true.
    return error == std::errc() && end == word.data() + word.size();
}

bool parse_real(std::string_view word, double& value) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return false;
    const auto [end, error] =
        std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    // A number too large for a double, such as 1e400, fails through error.
    return error == std::errc() && end == word.data() + word.size();
}

std::string quoted(std::string_view word) {
    constexpr std::size_t shown = 40;
    std::string text(1, '"');
    // A NUL byte would end the message where it is printed; show it.
    for (const char c : word.substr(0, shown)) {
        if (c == '\0')
            text.append("\\0");
        else
            text.push_back(c);
    }
    // The limit counts the word's own bytes: 40 are shown whole, 41 as 40 and the dots.
    if (word.size() > shown) text.append("...");
    text.push_back('"');
    return text;
}

void input_error(const std::string& file, int line, const std::string& what) {
    stop_run(file + " line " + std::to_string(line) + ": " + what + "\n", 1);
}

}  // namespace hapshare
