/*
 * Builds the marker filter from the two option texts and applies it to markers one at a time.
 * make_marker_filter parses everything up front and ends the run on bad input, so keep_marker can
 * rely on a well-formed filter. keep_marker applies its tests in a fixed order and stops at the
 * first that fails, so a dropped marker is tallied under one reason. Chromosome names pass through
 * chromosome_key before comparison, in the filter and in the single-chromosome check alike.
 */
#include "prepare/marker_filter.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

namespace {

// A base-pair coordinate; thousands separators ("1,000,000") are allowed.
bool parse_coordinate(std::string_view text, long long& value) {
    // Commas are dropped wherever they stand, so "1,000" and "10,00" both read as 1000.
    std::string digits;
    for (char c : text)
        if (c != ',') digits.push_back(c);
    if (digits.empty()) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed: "12kb" stops at the k and fails, as does a number too large
    // for long long.
    return error == std::errc() && end == digits.data() + digits.size() && value >= 0;
}

[[noreturn]] void bad_region(const std::string& region) {
    stop_run("hapshare-prepare: --region " + quoted(region) +
                 " is not CHR or CHR:FROM-TO (base pairs, FROM at most TO)\n",
             1);
}

}  // namespace

std::string chromosome_key(const std::string& name) {
    // The length test leaves a bare "chr" as it is, so a key is empty only for an empty name.
    if (name.size() > 3 && (name[0] == 'c' || name[0] == 'C') && (name[1] == 'h' || name[1] == 'H') &&
        (name[2] == 'r' || name[2] == 'R'))
        return name.substr(3);
    return name;
}

marker_filter make_marker_filter(const std::string& region, const std::string& marker_list) {
    marker_filter f;
    if (!region.empty()) {
        f.has_region = true;
        f.region_text = region;
        // The last colon splits the text, so a name may hold colons itself: "A:1:5-9" gives
        // chromosome "A:1" and range 5 to 9.
        const std::size_t colon = region.rfind(':');
        // Without a colon, from and to keep their defaults 0 and -1, which keep_marker takes as
        // the whole chromosome.
        if (colon == std::string::npos) {
            f.chromosome = region;
        } else {
            f.chromosome = region.substr(0, colon);
            const std::string range = region.substr(colon + 1);
            const std::size_t dash = range.find('-');
            if (dash == std::string::npos || !parse_coordinate(std::string_view(range).substr(0, dash), f.from) ||
                !parse_coordinate(std::string_view(range).substr(dash + 1), f.to) || f.from > f.to)
                bad_region(region);
        }
        if (f.chromosome.empty()) bad_region(region);
        f.chromosome = chromosome_key(f.chromosome);
    }
    if (!marker_list.empty()) {
        f.has_list = true;
        f.list_file = marker_list;
        std::string contents;
        if (!read_whole_file(marker_list, contents))
            stop_run("can't open the file " + marker_list + " for reading\n", 1);
        // The first word of every line is a marker id; the rest of the line is a comment.
        text_cursor cursor{contents};
        for (; !at_end(cursor); skip_lines(cursor, 1)) {
            const auto words = split_words(current_line(cursor));
            if (!words.empty()) f.ids.emplace(words[0]);
        }
        if (f.ids.empty()) stop_run(marker_list + ": the marker list holds no marker id\n", 1);
    }
    return f;
}

bool keep_marker(const marker_filter& f, const source_marker& m, marker_tally& tally) {
    ++tally.read;
    // Looked up before any rejection, so a listed id counts as found even when its marker is then
    // dropped for its position or region.
    const bool listed = f.has_list && f.ids.count(m.id) != 0;
    if (listed) tally.listed_ids_found.insert(m.id);
    if (m.position < 0) {
        ++tally.negative_position;
        return false;
    }
    // The chromosome's key, made once for both filters that need it.
    const std::string key = !f.chromosomes.empty() || f.has_region ? chromosome_key(m.chromosome) : std::string();
    if (!f.chromosomes.empty() && std::find(f.chromosomes.begin(), f.chromosomes.end(), key) == f.chromosomes.end()) {
        ++tally.other_chromosome;
        tally.other_chromosomes.insert(m.chromosome);
        return false;
    }
    if (f.has_region) {
        // Both ends are inclusive: with 100-200, positions 100 and 200 pass and 201 fails.
        const bool inside = key == f.chromosome &&
                            (f.to < 0 || (m.position >= f.from && m.position <= f.to));
        if (!inside) {
            ++tally.outside_region;
            return false;
        }
    }
    if (f.has_list && !listed) {
        ++tally.not_listed;
        return false;
    }
    return true;
}

void require_one_chromosome(const std::vector<source_marker>& markers) {
    // front() is read only inside the loop, so an empty list passes.
    for (const source_marker& m : markers)
        if (chromosome_key(m.chromosome) != chromosome_key(markers.front().chromosome))
            stop_run("hapshare-prepare: the markers lie on more than one chromosome (" + m.id + " on " + m.chromosome +
                         ", " + markers.front().id + " on " + markers.front().chromosome +
                         "); hapshare analyses tightly linked markers: choose one stretch with --region\n",
                     1);
}

}  // namespace hapshare::prepare
