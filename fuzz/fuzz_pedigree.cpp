// libFuzzer target: the pedigree reader on arbitrary text. The first bytes
// choose the marker map (1 to 4 markers of 1 to 4 alleles) and whether
// person_count matches the text's person lines or is off by a little, so
// that most inputs get past the count check into the value checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/read_input.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int markers = 1 + data[0] % 4;
    const int count_offset = (data[1] % 8 < 6) ? 0 : data[1] % 8 - 7;  // mostly exact, else -1 or 0
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    hapshare::run_parameters params;
    params.data_file = "pedigree";
    params.marker_count = markers;
    params.allele_count = hapshare::int_vector(1, markers);
    for (int j = 1; j <= markers; ++j) params.allele_count[j] = 1 + (data[1] >> (j + 1)) % 4;
    int persons = 0;
    hapshare::text_cursor cursor{text};
    hapshare::skip_lines(cursor, 1);
    for (; !hapshare::at_end(cursor); hapshare::skip_lines(cursor, 1))
        if (!hapshare::is_blank(hapshare::current_line(cursor))) ++persons;
    params.person_count = persons + count_offset;
    if (params.person_count < 1) return 0;

    hapshare::family_store store;
    try {
        hapshare::parse_pedigree(params, text, store);
        hapshare::centre_traits(store);
    } catch (const hapshare::run_stop&) {
    }
    return 0;
}
