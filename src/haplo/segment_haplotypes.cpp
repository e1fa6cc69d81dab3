/*
 * Replaces the haplotype codes in a segment's groups with 1-based positions in a list of the
 * distinct codes. Both renumber_by_first_use overloads supply just the visiting order;
 * renumber_in_order does the work in two passes, one to find the range of values and one to number
 * them. list_segment_haplotypes renumbers first, then goes back through the list to compare each
 * group with the parents' typed alleles, keeping messages per family until the end.
 */
#include "haplo/segment_haplotypes.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "haplo/message_text.h"
#include "numeric/coding.h"

namespace hapshare {

namespace {

// The first-use listing over the groups that for_each_group(visit) visits in
// order (visit(group&)).
template <class ForEachGroup>
std::vector<int> renumber_in_order(const ForEachGroup& for_each_group) {
    // A lookup finds the same first entry as a search from the front, since
    // every value is listed once: a table when the values span a small range
    // (a segment's codes, positions in a list), a hash otherwise.
    int low = 0, high = -1;
    long long members = 0;
    for_each_group([&](compatible_group& g) {
        for (const int member : {g.father_1, g.father_2, g.mother_1, g.mother_2}) {
            // The first member seeds both bounds, so the starting 0 and -1 never widen the range.
            if (members++ == 0) low = high = member;
            low = std::min(low, member);
            high = std::max(high, member);
        }
    });
    std::vector<int> list;
    // A stored 0 means not yet listed, which works because positions start at 1. Members 7, 9, 7,
    // 12 become 1, 2, 1, 3 and the list holds 7, 9, 12.
    const auto renumber = [&](auto&& position_of) {
        for_each_group([&](compatible_group& g) {
            for (int* member : {&g.father_1, &g.father_2, &g.mother_1, &g.mother_2}) {
                int& at = position_of(*member);
                if (at == 0) {
                    list.push_back(*member);
                    at = static_cast<int>(list.size());
                }
                *member = at;
            }
        });
    };
    // Four members from 7 to 12 give 5 < 1040, so a table of six entries. Without members, -1 - 0
    // also picks the table, which is then empty and never indexed. The subtraction is done in 64
    // bits because a wide span could overflow an int.
    if (static_cast<long long>(high) - low < 4 * members + 1024) {
        std::vector<int> position(static_cast<std::size_t>(static_cast<long long>(high) - low + 1), 0);
        renumber([&](int member) -> int& { return position[static_cast<std::size_t>(member - low)]; });
    } else {
        std::unordered_map<int, int> position;
        // operator[] inserts 0 for a new value, the same mark the table starts with.
        renumber([&](int member) -> int& { return position[member]; });
    }
    return list;
}

}  // namespace

std::vector<int> renumber_by_first_use(family_group_lists& groups) {
    return renumber_in_order([&](const auto& visit) {
        for (auto& family : groups)
            for (compatible_group& g : family) visit(g);
    });
}

std::vector<int> renumber_by_first_use(std::vector<compatible_group>& groups) {
    return renumber_in_order([&](const auto& visit) {
        for (compatible_group& g : groups) visit(g);
    });
}

std::vector<int> list_segment_haplotypes(const segment_view& segment, family_group_lists& groups, std::FILE* console,
                                         work_team* team) {
    std::vector<int> codes = renumber_by_first_use(groups);
    const int ls = segment.marker_count();
    std::vector<std::string> text(groups.size());
    // The members are positions in `codes`; each one's alleles are read from
    // the segment's decoded haplotypes (decoded in turn when they are too
    // many to list).
    const decoded_codes listed = list_segment_codes(segment);
    const std::size_t width = static_cast<std::size_t>(ls);
    // Two rows per worker: a check needs both haplotypes of a parent at once, and separate slots
    // keep the second decoding from overwriting the first.
    auto scratch = make_worker_spaces(team, std::vector<int>(2 * width));
    for_each_item(team, 1, segment.family_count(), family_block, [&](int m, int worker) {
        int* space = scratch[static_cast<std::size_t>(worker)].value.data();
        const auto row = [&](int position, int slot) {
            // Relies on the renumbering above: a member is now a 1-based position, no longer a
            // code.
            const int code = codes[static_cast<std::size_t>(position) - 1];
            if (const int* digit = listed_digits(listed, code)) return ranged_view<const int>(digit, 1, ls);
            const ranged_view<int> out(space + static_cast<std::size_t>(slot) * width, 1, ls);
            decode_haplotype(code, out, ls, segment.allele_count);
            return ranged_view<const int>(out);
        };
        const auto& list = groups[static_cast<std::size_t>(m)];
        std::string& lines = text[static_cast<std::size_t>(m)];
        for (std::size_t g = 0; g < list.size(); ++g) {
            const int number = static_cast<int>(g) + 1;
            if (!genotype_distance_within(row(list[g].father_1, 0), row(list[g].father_2, 1), segment.father_a(m),
                                          segment.father_b(m), ls, 0))
                lines += message_text("error in %dth ffamily %dth com\n", m, number);
            if (!genotype_distance_within(row(list[g].mother_1, 0), row(list[g].mother_2, 1), segment.mother_a(m),
                                          segment.mother_b(m), ls, 0))
                lines += message_text("error in %dth mfamily %dth com\n", m, number);
        }
    });
    // Each family wrote to its own string, so the threads share no output and the order here is
    // the families' own.
    for (const std::string& lines : text)
        if (!lines.empty()) print_message(console, lines);
    return codes;
}

}  // namespace hapshare
