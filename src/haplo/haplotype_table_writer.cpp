#include "haplo/haplotype_table_writer.h"

#include <string>

namespace hapshare {

void write_haplotype_table(std::FILE* out, const int_matrix& rows, ranged_view<const double> frequency,
                           const family_group_lists& groups, int marker_count) {
    const int haplotype_count = frequency.hi;
    std::fprintf(out, "No. of total haplotypes:\n %d\n", haplotype_count);
    std::fputs("Haplotype No. ", out);
    for (int j = 1; j <= marker_count; ++j) std::fputs("  ", out);
    std::fputs(" frequency\n", out);
    // Each line is formed in memory and written at once; a one-digit allele
    // is its digit, as %1d prints it, any other goes through snprintf.
    std::string line;
    const auto append = [&line](const char* format, auto value) {
        char number[64];
        const int length = std::snprintf(number, sizeof number, format, value);
        if (length < 0) return;
        if (static_cast<std::size_t>(length) < sizeof number) {
            line.append(number, static_cast<std::size_t>(length));
        } else {  // a frequency far outside [0, 1]
            std::string longer(static_cast<std::size_t>(length), '\0');
            std::snprintf(longer.data(), longer.size() + 1, format, value);
            line += longer;
        }
    };
    for (int h = 1; h <= haplotype_count; ++h) {
        line.clear();
        append("%12d  ", h);
        const ranged_view<const int> row = rows[h];
        for (int j = 1; j <= marker_count; ++j) {
            const int allele = row[j];
            if (allele >= 0 && allele <= 9) {
                line.push_back(static_cast<char>('0' + allele));
                line.push_back(' ');
            } else {
                append("%1d ", allele);
            }
        }
        append("  %f\n", frequency[h]);
        std::fwrite(line.data(), 1, line.size(), out);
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
