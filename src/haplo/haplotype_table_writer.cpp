#include "haplo/haplotype_table_writer.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace hapshare {

namespace {

// Haplotypes or families formed into one piece of text at a time.
constexpr int lines_per_piece = 256;

// Units of text (an allele, a group member, a line) worth a team's job:
// about a millisecond's formatting, at some 50 ns a unit.
constexpr double units_per_job = 2e4;

// What "%<width>d" prints.
void append_int(std::string& line, int value, int width) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    if (length < width) line.append(static_cast<std::size_t>(width - length), ' ');
    line.append(digits, end);
}

// Appends what printf prints for `format` and `value`.
void append_printed(std::string& line, const char* format, double value) {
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
}

// The text of items first..last (1-based), `lines_per_piece` to a piece,
// formed side by side on the team when there is enough of it, written in
// order.
template <class Form>
void write_pieces(std::FILE* out, int first, int last, double work, work_team* team, const Form& form) {
    const int count = last - first + 1;
    if (count <= 0) return;
    std::vector<std::string> pieces(static_cast<std::size_t>((count + lines_per_piece - 1) / lines_per_piece));
    work_team* shared = team_for(team, work, units_per_job);
    for_each_item(shared, 0, static_cast<int>(pieces.size()) - 1, 1, [&](int p, int) {
        std::string& text = pieces[static_cast<std::size_t>(p)];
        const int begin = first + p * lines_per_piece;
        const int end = std::min(last, begin + lines_per_piece - 1);
        for (int i = begin; i <= end; ++i) form(i, text);
    });
    for (const std::string& text : pieces) std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

void write_haplotype_table(std::FILE* out, const int_matrix& rows, ranged_view<const double> frequency,
                           const family_group_lists& groups, int marker_count, work_team* team) {
    const int haplotype_count = frequency.hi;
    std::fprintf(out, "No. of total haplotypes:\n %d\n", haplotype_count);
    std::fputs("Haplotype No. ", out);
    for (int j = 1; j <= marker_count; ++j) std::fputs("  ", out);
    std::fputs(" frequency\n", out);
    // A one-digit allele is its digit, as %1d prints it; the integers are
    // formed as %d prints them, the frequency through snprintf.
    write_pieces(out, 1, haplotype_count, static_cast<double>(haplotype_count) * (marker_count + 16), team,
                 [&](int h, std::string& line) {
                     append_int(line, h, 12);
                     line.append("  ");
                     const ranged_view<const int> row = rows[h];
                     for (int j = 1; j <= marker_count; ++j) {
                         const int allele = row[j];
                         if (allele >= 0 && allele <= 9) {
                             line.push_back(static_cast<char>('0' + allele));
                         } else {
                             append_int(line, allele, 1);
                         }
                         line.push_back(' ');
                     }
                     append_printed(line, "  %f\n", frequency[h]);
                 });
    std::fputs("Then following are the family No. and the number of compatable haplotype groups;\n"
               " Next line: the haplotype numbers of father and mother in each compatable group\n",
               out);
    const int family_count = static_cast<int>(groups.size()) - 1;
    std::size_t group_count = 0;
    for (const auto& family : groups) group_count += family.size();
    write_pieces(out, 1, family_count, 4.0 * static_cast<double>(group_count) + family_count, team,
                 [&](int f, std::string& text) {
                     const auto& family = groups[static_cast<std::size_t>(f)];
                     append_int(text, f, 0);
                     text.push_back(' ');
                     append_int(text, static_cast<int>(family.size()), 0);
                     text.push_back('\n');
                     for (const compatible_group& g : family) {
                         for (const int member : {g.father_1, g.father_2, g.mother_1}) {
                             append_int(text, member, 4);
                             text.push_back(' ');
                         }
                         append_int(text, g.mother_2, 4);
                         text.push_back('\n');
                     }
                 });
}

}  // namespace hapshare
