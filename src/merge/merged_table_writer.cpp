// mergerare.txt: the merged table in the haplotype report's layout.
#include "haplo/haplotype_table_writer.h"
#include "io/memory_text.h"
#include "merge/merge_steps.h"

namespace hapshare {

std::string merged_table_text(const merge_table& t, int marker_count, work_team* team) {
    return printed_text([&](std::FILE* out) {
        write_haplotype_table(out, t.rows, ranged_view<const double>(t.frequency.data(), 1, t.haplotype_count),
                              t.groups, marker_count, team);
    });
}

}  // namespace hapshare
