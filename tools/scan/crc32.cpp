/*
 * Computes a CRC-32 one byte at a time through a 256-entry table built at compile time, and prints
 * it as text.
 */
#include "scan/crc32.h"

#include <array>
#include <cstdio>

namespace hapshare::scan {

namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> table = make_table();

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    // Undoes the inversion made on return, so crc32(b, crc32(a)) equals the CRC of a followed by
    // b.
    crc = ~crc;
    // The cast keeps bytes above 127 from being sign-extended.
    for (const char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

std::string crc32_hex(std::uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
    return text;
}

}  // namespace hapshare::scan
