/*
 * Splits off the first three columns of a parsed VCF line and ends the run when the second is not
 * made of digits alone; the first and third serve to name the record in the message.
 */
#include "prepare/vcf_position.h"

#include <string_view>
#include <vector>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

void check_vcf_position(const htsFile* file, const kstring_t& text, const std::string& vcf_path, long long record) {
    if (file->format.format != vcf || text.s == nullptr) return;
    // The parser ends every column it has read with a NUL in place of its tab.
    const std::string_view line(text.s, text.l);
    std::vector<std::string_view> columns;
    // `start` may equal the line's length, so that an empty last column still counts: "1" and a
    // tab give two columns, and the empty second one is refused below.
    for (std::size_t start = 0; columns.size() < 3 && start <= line.size();) {
        // The length 2 is given because the set contains a NUL, where a plain C string would end.
        std::size_t end = line.find_first_of(std::string_view("\t\0", 2), start);
        if (end == std::string_view::npos) end = line.size();
        columns.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    if (columns.size() < 2) return;  // htslib refuses such a line itself
    const std::string_view position = columns[1];
    bool digits = !position.empty();
    for (const char c : position) digits = digits && c >= '0' && c <= '9';
    if (digits) return;
    const std::string which = record > 0 ? "record " + std::to_string(record) + " (" : "the record (";
    stop_run(vcf_path + ": " + which + std::string(columns[0]) +
                 (columns.size() > 2 ? ", ID " + std::string(columns[2]) : std::string()) + ") has the position " +
                 quoted(position) + ", not a whole number of base pairs\n",
             1);
}

}  // namespace hapshare::prepare
