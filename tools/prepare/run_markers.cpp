/*
 * Turns the genotypes of one reading into allele codes, marker by marker. The pairs of the written
 * lines are fetched, members who offend against Mendel's rules are blanked, and what remains is
 * counted to rank the alleles. The order matters: a blanked genotype must not give an allele a
 * count or a code. The reading itself is not changed, and each error keeps its own copy of the
 * genotypes, from which mendel_error_text later words the message.
 */
#include "prepare/run_markers.h"

#include <algorithm>
#include <numeric>

namespace hapshare::prepare {

namespace {

// The two alleles of written line `l` at marker j, as read.
allele_pair read_pair(const prepare_input& in, int j, int l) {
    const int row = in.source.persons[in.lines[l].person].genotype_row;
    // A person without a genotype row gets the default pair, the same value that marks a genotype
    // set untyped below.
    if (row < 0) return {};
    return {allele_at(in.source.genotypes, j, row, 0), allele_at(in.source.genotypes, j, row, 1)};
}

std::string genotype_text(const source_marker& m, allele_pair p) {
    std::string a = p.a >= 0 ? m.alleles[p.a] : ".", b = p.b >= 0 ? m.alleles[p.b] : ".";
    // G with A gives "A/G" in either order, and a half-typed pair puts the missing allele last, as
    // "A/.".
    if (b < a && b != ".") std::swap(a, b);  // the same text whichever allele came first
    if (a == ".") std::swap(a, b);
    return a + "/" + b;
}

}  // namespace

run_markers choose_run_markers(const prepare_input& in, const std::vector<int>& markers) {
    run_markers out;
    const int line_count = static_cast<int>(in.lines.size());
    std::vector<allele_pair> pairs(line_count);
    std::vector<allele_pair> members;
    for (int j : written_marker_order(in.source.genotypes, markers)) {
        const source_marker& m = in.source.genotypes.markers[j];
        // Every line is fetched afresh, so pairs blanked at one marker do not carry over to the
        // next.
        for (int l = 0; l < line_count; ++l) pairs[l] = read_pair(in, j, l);

        written_marker w;
        w.source = j;
        for (std::size_t f = 0; f < in.families.families.size(); ++f) {
            const int first = in.family_first_line[f];
            const int size = 2 + static_cast<int>(in.families.families[f].children.size());
            members.assign(pairs.begin() + first, pairs.begin() + first + size);
            if (family_fits(members)) continue;
            // The members are copied into the error before any pair is blanked, so it holds the
            // genotypes as read.
            mendel_error error{static_cast<int>(f), j, members, offending_members(members)};
            for (int i = 0; i < size; ++i)
                if (error.untyped[i]) {
                    pairs[first + i] = {};
                    w.untyped_lines.push_back(first + i);
                }
            out.mendel_errors.push_back(std::move(error));
        }

        std::vector<long long> count(m.alleles.size(), 0);
        for (const allele_pair& p : pairs)
            for (int a : {p.a, p.b})
                if (a >= 0) ++count[a];
        std::vector<int> carried;
        for (std::size_t a = 0; a < count.size(); ++a)
            if (count[a] > 0) carried.push_back(static_cast<int>(a));
        // The marker's Mendelian errors are already recorded and stay in the result even when
        // blanking them is what left the marker empty.
        if (carried.empty()) {
            out.untyped.push_back(j);
            continue;
        }
        std::stable_sort(carried.begin(), carried.end(), [&](int a, int b) {
            return count[a] != count[b] ? count[a] > count[b] : m.alleles[a] < m.alleles[b];
        });
        // With alleles A, G, T counted 3, 5 and 0 times, `carried` is {1, 0}, code_of becomes {1,
        // 0, -1} and the letters are G, A.
        w.code_of.assign(m.alleles.size(), -1);
        for (std::size_t code = 0; code < carried.size(); ++code) {
            w.code_of[carried[code]] = static_cast<int>(code);
            w.letters.push_back(m.alleles[carried[code]]);
        }
        out.markers.push_back(std::move(w));
    }
    return out;
}

std::string mendel_error_text(const prepare_input& in, const mendel_error& error, bool with_untyped) {
    const nuclear_family& f = in.families.families[error.family];
    const source_marker& m = in.source.genotypes.markers[error.marker];
    const auto& persons = in.source.persons;
    // This must be the order in which choose_run_markers laid out the error's genotypes and
    // untyped flags, since they are read by the same index.
    std::vector<int> members = {f.father, f.mother};
    members.insert(members.end(), f.children.begin(), f.children.end());
    std::string genotypes, untyped;
    for (std::size_t i = 0; i < members.size(); ++i) {
        genotypes += (i > 0 ? ", " : "") + persons[members[i]].iid + " " + genotype_text(m, error.genotypes[i]);
        if (error.untyped[i]) untyped += (untyped.empty() ? "" : ", ") + persons[members[i]].iid;
    }
    return "Mendelian error in family " + couple_name(persons, f) + " at " + m.id + " (" + m.chromosome + ":" +
           std::to_string(m.position) + "): " + genotypes + (with_untyped ? "; set untyped: " + untyped : "");
}

}  // namespace hapshare::prepare
