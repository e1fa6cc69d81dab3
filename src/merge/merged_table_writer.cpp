// mergerare.txt: the merged table in the haplotype report's layout.
#include "io/output_file.h"
#include "haplo/haplotype_table_writer.h"
#include "merge/merge_steps.h"

namespace hapshare {

void write_merged_table(const std::string& path, const merge_table& t, int marker_count) {
    output_file out(path);
    write_haplotype_table(out.stream(), t.rows, ranged_view<const double>(t.frequency.data(), 1, t.haplotype_count),
                          t.groups, marker_count);
    out.commit();
}

}  // namespace hapshare
