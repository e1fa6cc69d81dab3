/*
 * Prints the final haplotypes through the shared table writer.
 */
#include "haplo/haplotype_report.h"

#include "haplo/haplotype_table_writer.h"

namespace hapshare {

void write_haplotype_report(std::FILE* out, const final_haplotypes& haplotypes, int marker_count,
                            work_team* team) {
    // The range of frequency, not of rows, sets how many haplotypes print.
    write_haplotype_table(out, haplotypes.rows, haplotypes.frequency, haplotypes.groups, marker_count, team);
}

}  // namespace hapshare
