#include "prepare/plink_text.h"

#include <string_view>
#include <utility>
#include <vector>

#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/report_text.h"
#include "prepare/plink_fam.h"
#include "prepare/plink_map.h"

namespace hapshare::prepare {

int letter_index(std::vector<std::string>& alleles, std::string_view letter) {
    if (letter == "0") return -1;
    for (std::size_t i = 0; i < alleles.size(); ++i)
        if (alleles[i] == letter) return static_cast<int>(i);
    if (alleles.size() == 32767) stop_run("hapshare-prepare: a marker has more than 32767 alleles\n", 1);
    alleles.emplace_back(letter);
    return static_cast<int>(alleles.size()) - 1;
}

source_data read_plink_text(const std::string& prefix, const marker_filter& filter) {
    const std::string map_path = prefix + ".map", ped_path = prefix + ".ped";
    source_data d;
    std::vector<source_marker> all = read_map(map_path);
    std::vector<int> kept;  // map indices of the kept markers
    for (std::size_t j = 0; j < all.size(); ++j)
        if (keep_marker(filter, all[j], d.markers)) kept.push_back(static_cast<int>(j));

    std::string contents;
    if (!read_whole_file(ped_path, contents)) stop_run("can't open the file " + ped_path + " for reading\n", 1);
    const std::size_t columns = 6 + 2 * all.size();
    // Two passes over the text: the first checks every line and reads the
    // persons, keeping only where each line starts; the second reads the
    // kept markers' alleles. Holding every line's words at once would take
    // 16 bytes per allele, ten times the file.
    std::vector<std::size_t> line_starts;
    text_cursor cursor{contents};
    for (; !at_end(cursor); skip_lines(cursor, 1)) {
        const std::size_t start = cursor.offset;
        auto words = split_words(current_line(cursor));
        if (words.empty()) continue;
        if (words.size() != columns)
            input_error(ped_path, cursor.line,
                        "expected " + std::to_string(columns) + " columns (6 pedigree columns and 2 x " +
                            std::to_string(all.size()) + " alleles for the markers of " + map_path + "), found " +
                            std::to_string(words.size()));
        d.persons.push_back(person_from_columns(words, {ped_path, cursor.line}));
        d.persons.back().genotype_row = static_cast<int>(line_starts.size());
        line_starts.push_back(start);
    }
    if (d.persons.empty()) stop_run(ped_path + ": the file holds no person\n", 1);

    genotype_table& g = d.genotypes;
    g.row_count = static_cast<int>(line_starts.size());
    g.alleles.assign(kept.size() * line_starts.size() * 2, -1);
    for (std::size_t j = 0; j < kept.size(); ++j) g.markers.push_back(all[kept[j]]);
    // Row by row, and within a row marker by marker, so that every marker
    // still meets its letters in the order of the rows (which numbers them).
    for (int r = 0; r < g.row_count; ++r) {
        const std::vector<std::string_view> words =
            split_words(current_line(text_cursor{contents, line_starts[static_cast<std::size_t>(r)]}));
        for (std::size_t j = 0; j < kept.size(); ++j)
            for (int k = 0; k < 2; ++k) {
                const std::string_view letter = words[6 + 2 * kept[j] + k];
                allele_at(g, static_cast<int>(j), r, k) =
                    static_cast<std::int16_t>(letter_index(g.markers[j].alleles, letter));
            }
    }
    d.description = "read " + count_of(d.persons.size(), "person", "persons") + " from " + ped_path + " and " +
                    count_of(all.size(), "marker", "markers") + " from " + map_path;
    return d;
}

}  // namespace hapshare::prepare
