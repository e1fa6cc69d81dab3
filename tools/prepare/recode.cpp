/*
 * Decides which markers are written and gives the alleles of each a run of codes 0, 1, 2, ...
 * without gaps. It takes the markers by position, looks in the written rows for the alleles
 * carried, drops a marker where there are none, and records the mapping both ways: code_of from
 * source index to code, letters from code to letter. The genotype table itself is not changed.
 */
#include "prepare/recode.h"

#include <algorithm>
#include <numeric>

#include "prepare/report_text.h"

namespace hapshare::prepare {

marker_plan recode_markers(const genotype_table& g, const std::vector<int>& written_rows) {
    marker_plan plan;
    std::vector<int> order(g.markers.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so markers at the same position keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return g.markers[a].position < g.markers[b].position; });
    if (!std::is_sorted(g.markers.begin(), g.markers.end(),
                        [](const source_marker& a, const source_marker& b) { return a.position < b.position; }))
        plan.notes.push_back("put the markers in position order (the input lists them out of order)");

    std::vector<std::string> untyped;
    for (int j : order) {
        const source_marker& m = g.markers[j];
        // One flag per allele index. Only the written rows count, so an allele seen solely in
        // persons left out is not carried; negative entries are untyped and skipped.
        std::vector<char> carried(m.alleles.size(), 0);
        for (int r : written_rows)
            for (int k = 0; k < 2; ++k) {
                const int a = allele_at(g, j, r, k);
                if (a >= 0) carried[a] = 1;
            }
        // Tested before the listed alleles are looked at, so a marker nobody is typed at is
        // dropped even when its alleles are kept as listed.
        if (std::find(carried.begin(), carried.end(), 1) == carried.end()) {
            untyped.push_back(m.id);
            continue;
        }
        recoded_marker out;
        out.source = j;
        out.code_of.assign(m.alleles.size(), -1);
        std::vector<int> kept;  // allele indices in code order
        for (std::size_t a = 0; a < m.alleles.size(); ++a)
            if (g.keep_listed_alleles || carried[a]) kept.push_back(static_cast<int>(a));
        // Sorting by letter makes the codes independent of the order in which the input first
        // showed the alleles.
        if (!g.keep_listed_alleles)
            std::sort(kept.begin(), kept.end(), [&](int a, int b) { return m.alleles[a] < m.alleles[b]; });
        for (std::size_t code = 0; code < kept.size(); ++code) {
            // Take alleles G, A, T with T not carried. Normally A gets 0 and G gets 1, so code_of
            // is {1, 0, -1} and letters is A, G. With keep_listed_alleles the codes follow the
            // list: {0, 1, 2} and G, A, T.
            out.code_of[kept[code]] = static_cast<int>(code);
            out.letters.push_back(m.alleles[kept[code]]);
        }
        plan.markers.push_back(std::move(out));
    }
    plan.untyped = static_cast<int>(untyped.size());
    if (!untyped.empty())
        plan.notes.push_back("dropped " + count_of(untyped.size(), "marker", "markers") +
                             " at which no written person is typed: " + name_list(untyped));
    return plan;
}

}  // namespace hapshare::prepare
