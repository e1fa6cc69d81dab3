// libFuzzer target: the `parameters` reader on arbitrary text. Every input
// must either read cleanly or end in a run_stop; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/read_input.h"
#include "numeric/run_stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hapshare::run_parameters params;
    try {
        hapshare::parse_parameters("parameters", std::string_view(reinterpret_cast<const char*>(data), size), params);
    } catch (const hapshare::run_stop&) {
    }
    return 0;
}
