#include "haplo/haplotype_table_writer.h"

namespace hapshare {

void write_haplotype_table(std::FILE* out, const int_matrix& rows, ranged_view<const double> frequency,
                           const family_group_lists& groups, int marker_count) {
    const int haplotype_count = frequency.hi;
    std::fprintf(out, "No. of total haplotypes:\n %d\n", haplotype_count);
    std::fputs("Haplotype No. ", out);
    for (int j = 1; j <= marker_count; ++j) std::fputs("  ", out);
    std::fputs(" frequency\n", out);
    for (int h = 1; h <= haplotype_count; ++h) {
        std::fprintf(out, "%12d  ", h);
        const ranged_view<const int> row = rows[h];
        for (int j = 1; j <= marker_count; ++j) std::fprintf(out, "%1d ", row[j]);
        std::fprintf(out, "  %f\n", frequency[h]);
    }
    std::fputs("Then following are the family No. and the number of compatable haplotype groups;\n"
               " Next line: the haplotype numbers of father and mother in each compatable group\n",
               out);
    for (std::size_t f = 1; f < groups.size(); ++f) {
        std::fprintf(out, "%d %d\n", static_cast<int>(f), static_cast<int>(groups[f].size()));
        for (const compatible_group& g : groups[f])
            std::fprintf(out, "%4d %4d %4d %4d\n", g.father_1, g.father_2, g.mother_1, g.mother_2);
    }
}

}  // namespace hapshare
