/*
 * Turns one window's replicate extremes into a checksummed block of bytes and back. Writing
 * refuses unusable values first, then builds header and body and puts the checksum line between
 * them. Parsing goes through the same header lines in the same order with header_reader, then
 * checks the body's length, then the checksum, and only then decodes the values. A failure at any
 * step ends the run, so a caller that gets a result has a complete one.
 */
#include "scan/replicate_extremes_file.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "io/output_file.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "scan/crc32.h"

namespace hapshare::scan {

namespace {

constexpr std::size_t value_bytes = 8;

std::string exact_text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Shifting takes the bytes from the number's value, not from memory, so the host's byte order
// plays no part. 1.0 has the bits 0x3FF0000000000000 and is written as six zero bytes, then F0,
// then 3F.
void append_value(std::string& bytes, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t k = 0; k < value_bytes; ++k) bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
}

// The caller must make sure that eight bytes stand at `at`. Going through unsigned char matters: a
// plain char holding F0 may be negative, and widening it would set all the higher bits.
double value_at(std::string_view bytes, std::size_t at) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < value_bytes; ++k)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return std::bit_cast<double>(bits);
}

[[noreturn]] void refuse_to_write(const std::string& window, const std::string& what) {
    stop_run("replicate extremes of window " + hapshare::quoted(window) + ": " + what + "\n", 1);
}

// The header's lines one by one, each checked for its keyword.
struct header_reader {
    // The reader holds a reference and a view, so the path and the file's bytes must outlive it.
    const std::string& path;
    std::string_view bytes;
    std::size_t offset = 0;
    int line = 0;

    // The text after "keyword " on the next line.
    std::string_view take(std::string_view keyword) {
        // Counted before the search, so a message about a missing line names the line that was
        // expected.
        ++line;
        const std::size_t newline = bytes.find('\n', offset);
        if (newline == std::string_view::npos)
            input_error(path, line, "expected the header line \"" + std::string(keyword) +
                                        " ...\", found the end of the file: the file was cut short");
        const std::string_view text = bytes.substr(offset, newline - offset);
        offset = newline + 1;
        // The size test comes before the index into the text. The blank is required, so "windows
        // x" does not pass for "window"; "window " with nothing after it passes and gives an empty
        // name.
        if (text.substr(0, keyword.size()) != keyword || text.size() <= keyword.size() || text[keyword.size()] != ' ')
            input_error(path, line, "expected the header line \"" + std::string(keyword) + " ...\", found " +
                                        hapshare::quoted(text) + ": the file is damaged");
        return text.substr(keyword.size() + 1);
    }
};

}  // namespace

std::string replicate_extremes_bytes(const std::string& window, const window_extremes& e) {
    // A line break in the name would push the later header lines down, and the parser would find
    // the wrong keyword.
    if (window.find_first_of("\r\n") != std::string::npos) refuse_to_write(window, "the name holds a line break");
    if (e.maximum.empty()) refuse_to_write(window, "there are no replicates");
    if (e.minimum.size() != e.maximum.size())
        refuse_to_write(window, std::to_string(e.maximum.size()) + " maxima but " + std::to_string(e.minimum.size()) +
                                    " minima");
    // The parser refuses values that are not finite, so writing one would leave a file that can't
    // be read back.
    for (const std::vector<double>* values : {&e.maximum, &e.minimum})
        for (const double value : *values)
            if (!std::isfinite(value)) refuse_to_write(window, "a replicate value is not finite");
    if (!std::isfinite(e.observed_maximum) || !std::isfinite(e.observed_minimum))
        refuse_to_write(window, "an observed value is not finite");

    const std::string head = std::string(replicate_extremes_magic) + "\nwindow " + window + "\nreplicates " +
                             std::to_string(e.maximum.size()) + "\nobserved " + exact_text(e.observed_maximum) + " " +
                             exact_text(e.observed_minimum) + "\n";
    std::string body;
    body.reserve(2 * value_bytes * e.maximum.size());
    for (const double value : e.maximum) append_value(body, value);
    for (const double value : e.minimum) append_value(body, value);
    // The second CRC continues from the first, which gives the CRC of head and body joined. The
    // checksum line between them is left out, since it can't cover itself.
    return head + "crc32 " + crc32_hex(crc32(body, crc32(head))) + "\n" + body;
}

void write_replicate_extremes(const std::string& path, const std::string& window, const window_extremes& extremes,
                              bool durable) {
    write_file(path, replicate_extremes_bytes(window, extremes), durable);
}

stored_extremes parse_replicate_extremes(const std::string& path, const std::string& bytes) {
    const std::string magic = replicate_extremes_magic;
    // The newline is part of the comparison, so a first line that merely starts with the magic
    // text, such as one ending in 10 instead of 1, is refused.
    if (bytes.compare(0, magic.size() + 1, magic + "\n") != 0) {
        // Without a newline, find gives npos, the largest value, and the minimum falls back to the
        // whole text.
        const std::string_view first(bytes.data(), std::min(bytes.find('\n'), bytes.size()));
        stop_run(path + " is not a replicate extremes file of this program: it begins with " + hapshare::quoted(first) +
                     ", not \"" + magic + "\"\n",
                 1);
    }
    // The magic line is already consumed, so reading starts just after its newline with the line
    // count at 1.
    header_reader in{path, bytes, magic.size() + 1, 1};
    stored_extremes stored;
    stored.window = std::string(in.take("window"));
    int replicates = 0;
    const std::string_view count = in.take("replicates");
    if (!parse_int(count, replicates) || replicates < 1)
        input_error(path, in.line, "expected a replicate count of at least 1, found " + hapshare::quoted(count));
    const std::string_view observed = in.take("observed");
    const std::vector<std::string_view> words = split_words(observed);
    window_extremes& e = stored.extremes;
    if (words.size() != 2 || !parse_real(words[0], e.observed_maximum) || !parse_real(words[1], e.observed_minimum))
        input_error(path, in.line, "expected the observed maximum and minimum, found " + hapshare::quoted(observed));
    const std::size_t checked_end = in.offset;  // the checksum covers everything before its line
    const std::string_view written_crc = in.take("crc32");

    const std::size_t body_start = in.offset;
    // Two doubles per replicate: 3 replicates need 48 bytes. The exact match is what keeps the
    // reads in the loop below inside the buffer.
    const std::size_t need = 2 * value_bytes * static_cast<std::size_t>(replicates);
    const std::size_t have = bytes.size() - body_start;
    if (have != need)
        stop_run(path + " holds " + std::to_string(have) + " bytes of replicate values where its " +
                     std::to_string(replicates) + " replicates need " + std::to_string(need) +
                     (have < need ? ": the file was cut short\n" : ": the file has bytes past its end\n"),
                 1);
    const std::string_view all(bytes);
    const std::string actual = crc32_hex(crc32(all.substr(body_start), crc32(all.substr(0, checked_end))));
    // The checksums are compared as text, so uppercase digits count as a mismatch. The message
    // shows at most 16 characters of the stored one.
    if (written_crc != actual)
        stop_run(path + " fails its checksum (crc32 " + std::string(written_crc.substr(0, 16)) +
                     " in its header, " + actual + " of its contents): the file is damaged\n",
                 1);
    if (!std::isfinite(e.observed_maximum) || !std::isfinite(e.observed_minimum))
        input_error(path, 4, "an observed value is not finite");

    const auto r_count = static_cast<std::size_t>(replicates);
    e.maximum.resize(r_count);
    e.minimum.resize(r_count);
    // All maxima come before all minima. With 3 replicates, r = 1 has its maximum 8 bytes into the
    // body and its minimum 8 * (3 + 1) = 32 bytes in.
    for (std::size_t r = 0; r < r_count; ++r) {
        e.maximum[r] = value_at(all, body_start + value_bytes * r);
        e.minimum[r] = value_at(all, body_start + value_bytes * (r_count + r));
        if (!std::isfinite(e.maximum[r]) || !std::isfinite(e.minimum[r]))
            stop_run(path + ": replicate " + std::to_string(r + 1) + " holds a value that is not finite\n", 1);
    }
    return stored;
}

stored_extremes read_replicate_extremes(const std::string& path) {
    std::string bytes;
    if (!read_whole_file(path, bytes)) stop_run("can't read the replicate extremes file " + path + "\n", 1);
    return parse_replicate_extremes(path, bytes);
}

}  // namespace hapshare::scan
