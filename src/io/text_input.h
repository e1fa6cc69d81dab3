#pragma once
// Line-oriented reading of the program's text files. A file is read whole
// into memory; a cursor walks it line by line. Lines end at '\n'; a '\r'
// before it (Windows line endings) counts as white space, and the last line
// needs no newline.
#include <string>
#include <string_view>
#include <vector>

namespace hapshare {

// Reads the whole file; false when it cannot be opened or read (a directory
// in place of a file included). A file that is not a regular file (a device,
// a named pipe, a socket: reading one need never end) or that would not fit
// in the memory the run has left ends the run (status 1) with a line naming
// it as `shown` (default: `path`). A symbolic link to a regular file is read.
// A UTF-8 byte-order mark at the start is dropped.
bool read_whole_file(const std::string& path, std::string& contents, const std::string& shown = {});

// The checks of read_whole_file without the reading: the file opened for
// reading (its descriptor, to be closed by the caller) with its size, or -1
// when read_whole_file would return false; the same stops.
int open_text_file(const std::string& path, std::size_t& size, const std::string& shown = {});
// Reads `count` bytes at `offset` of an open file into `into`; false on an
// error or when the file ends first.
bool read_at(int descriptor, std::size_t offset, char* into, std::size_t count);

struct text_cursor {
    std::string_view text;
    std::size_t offset = 0;  // start of the unread part
    int line = 1;            // number of the line holding `offset`
};

// Consumes characters through n newlines, or to the end of the text.
void skip_lines(text_cursor& cursor, int n);
// The unread part of the current line, without its newline.
std::string_view current_line(const text_cursor& cursor);
bool at_end(const text_cursor& cursor);

// The white space that separates words (space, tab, CR, VT, FF, LF), as a
// table in the header: the pedigree reader asks it of every byte.
struct space_table {
    bool space[256] = {};
    constexpr space_table() {
        for (const unsigned char c : {' ', '\t', '\r', '\v', '\f', '\n'}) space[c] = true;
    }
};
inline constexpr space_table word_spaces{};
inline bool is_space(char c) { return word_spaces.space[static_cast<unsigned char>(c)]; }

// The white-space separated words of a line.
std::vector<std::string_view> split_words(std::string_view line);
// The same into `words` (its memory reused from line to line).
void split_words(std::string_view line, std::vector<std::string_view>& words);
// The tab-separated fields of a line, empty ones kept: "a\t\tb" has three.
std::vector<std::string_view> split_tab_fields(std::string_view line);
bool is_blank(std::string_view line);

// Whole-word numbers: the word must be exactly a number, with nothing after
// it. parse_int takes an optional sign and decimal digits within 32 bits;
// parse_real takes decimal and exponent notation and also nan and inf, which
// callers reject with their own message where a finite value is needed.
bool parse_int(std::string_view word, int& value);
bool parse_real(std::string_view word, double& value);

// A word quoted for a message, cut short when very long, a NUL byte shown
// as \0.
std::string quoted(std::string_view word);

// Ends the run with "<file> line <n>: <what>" on standard output, status 1.
[[noreturn]] void input_error(const std::string& file, int line, const std::string& what);

}  // namespace hapshare
