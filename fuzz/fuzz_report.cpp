// libFuzzer target: reading a haplotype report back, then merging it. The
// first bytes choose the family count (1 to 4), the marker map (1 to 4
// markers of 1 to 4 alleles) and the rare cut-off; the rest is the report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "merge/merge_steps.h"
#include "numeric/run_stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int families = 1 + data[0] % 4;
    const int markers = 1 + data[1] % 4;
    const double cutoff = data[2] / 255.0;
    hapshare::int_vector allele_count(1, markers);
    for (int j = 1; j <= markers; ++j) allele_count[j] = 1 + (data[0] >> (j + 1)) % 4;
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    try {
        hapshare::merge_table table = hapshare::parse_haplotype_report("report", text, families, markers, allele_count);
        hapshare::merge_choice choice = hapshare::choose_merges(table, markers, cutoff);
        hapshare::map_group_members(table.groups, choice.merge_map);
        hapshare::remove_duplicate_groups(table.groups);
        hapshare::renumber_haplotypes(table, choice, markers);
    } catch (const hapshare::run_stop&) {
    }
    return 0;
}
