#pragma once
// CRC-32 as zlib, PNG and gzip compute it (the reflected polynomial
// 0xEDB88320, initial and final value 0xFFFFFFFF): "123456789" gives
// 0xCBF43926. Catches every burst error of up to 32 bits and all but one in
// 2^32 others, which is what a file that must be refused when damaged needs.
#include <cstdint>
#include <string>
#include <string_view>

namespace hapshare::scan {

// The CRC-32 of `bytes`, continuing from `crc` (the CRC of what came before;
// 0 to start).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// A CRC as the files print it: 8 lowercase hex digits.
std::string crc32_hex(std::uint32_t crc);

}  // namespace hapshare::scan
