#include "haplo/haplotype_report.h"

namespace hapshare {

void write_haplotype_report(std::FILE* out, const final_haplotypes& haplotypes, int marker_count) {
    const int count = haplotypes.rows.row_hi();
    std::fprintf(out, "No. of total haplotypes:\n %d\n", count);
    std::fprintf(out, "Haplotype No. ");
    for (int j = 1; j <= marker_count; ++j) std::fprintf(out, "  ");
    std::fprintf(out, " frequency\n");
    for (int i = 1; i <= count; ++i) {
        std::fprintf(out, "%12d  ", i);
        for (int j = 1; j <= marker_count; ++j) std::fprintf(out, "%1d ", haplotypes.rows[i][j]);
        std::fprintf(out, "  %f\n", haplotypes.frequency[i]);
    }
    std::fprintf(out,
                 "Then following are the family No. and the number of compatable haplotype groups;\n Next line: the "
                 "haplotype numbers of father and mother in each compatable group\n");
    for (std::size_t f = 1; f < haplotypes.groups.size(); ++f) {
        const auto& groups = haplotypes.groups[f];
        std::fprintf(out, "%d %d\n", static_cast<int>(f), static_cast<int>(groups.size()));
        for (const compatible_group& g : groups)
            std::fprintf(out, "%4d %4d %4d %4d\n", g.father_1, g.father_2, g.mother_1, g.mother_2);
    }
}

}  // namespace hapshare
