/*
 * Decides by exhaustive search whether a family's genotypes at one marker can be inherited, and
 * picks the members to blank when they cannot. family_fits tries each completion of the father
 * against each of the mother; offending_members calls it on the whole family, on single trios, and
 * again on the repaired family.
 */
#include "prepare/mendel_check.h"

#include <algorithm>

#include "numeric/coding.h"

namespace hapshare::prepare {

namespace {

bool typed(int allele) { return allele >= 0; }

// The genotypes a parent may have: his own when fully typed, otherwise
// every completion from `alleles`, the children's typed alleles (an allele
// no child carries cannot make a family fit).
std::vector<allele_pair> parent_candidates(allele_pair p, const std::vector<int>& alleles) {
    if (typed(p.a) && typed(p.b)) return {p};
    std::vector<allele_pair> out;
    if (typed(p.a) || typed(p.b)) {
        const int known = typed(p.a) ? p.a : p.b;
        for (int x : alleles) out.push_back({known, x});
    } else {
        // Starting j at i lists each unordered pair once: alleles 1 and 2 give 1/1, 1/2 and 2/2.
        for (std::size_t i = 0; i < alleles.size(); ++i)
            for (std::size_t j = i; j < alleles.size(); ++j) out.push_back({alleles[i], alleles[j]});
    }
    return out;
}

// A child shares an allele with one parent, or could, through an untyped allele.
bool fits_one_parent(allele_pair parent, allele_pair child) {
    if (!typed(parent.a) || !typed(parent.b) || !typed(child.a) || !typed(child.b)) return true;
    return child.a == parent.a || child.a == parent.b || child.b == parent.a || child.b == parent.b;
}

}  // namespace

bool family_fits(const std::vector<allele_pair>& members) {
    std::vector<int> alleles;
    for (std::size_t c = 2; c < members.size(); ++c)
        for (int x : {members[c].a, members[c].b})
            if (typed(x)) alleles.push_back(x);
    // With no typed child allele nothing can contradict the parents. This return also covers lists
    // without children, so members[0] and members[1] below exist.
    if (alleles.empty()) return true;
    std::sort(alleles.begin(), alleles.end());
    alleles.erase(std::unique(alleles.begin(), alleles.end()), alleles.end());
    const std::vector<allele_pair> fathers = parent_candidates(members[0], alleles);
    const std::vector<allele_pair> mothers = parent_candidates(members[1], alleles);
    for (const allele_pair& f : fathers)
        for (const allele_pair& m : mothers) {
            // One pair of parents must suit all children at once. Untyped parents with children
            // 1/1, 2/2 and 3/3 fail here, though each trio alone passes.
            bool all = true;
            for (std::size_t c = 2; c < members.size() && all; ++c)
                all = mendelian_consistent(f.a, f.b, m.a, m.b, members[c].a, members[c].b) != 0;
            if (all) return true;
        }
    return false;
}

std::vector<char> offending_members(const std::vector<allele_pair>& members) {
    std::vector<char> untype(members.size(), 0);
    if (family_fits(members)) return untype;
    const allele_pair father = members[0], mother = members[1];
    for (std::size_t c = 2; c < members.size(); ++c) {
        // Each trio is judged on the original genotypes, not on what earlier children caused to be
        // untyped; this keeps the result independent of child order.
        if (family_fits({father, mother, members[c]})) continue;
        const bool fits_father = fits_one_parent(father, members[c]);
        const bool fits_mother = fits_one_parent(mother, members[c]);
        untype[c] = 1;
        // A parent is spared only when he alone shares an allele with the child. Father 1/1,
        // mother 2/2, child 1/1: child and mother are flagged, the father stays.
        if (!(fits_father && !fits_mother)) untype[0] = 1;
        if (!(fits_mother && !fits_father)) untype[1] = 1;
    }
    std::vector<allele_pair> after = members;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (untype[i]) after[i] = {};
    // Blanking single trios may not be enough, so the repaired copy is tested and the whole family
    // flagged if it still fails.
    if (!family_fits(after)) std::fill(untype.begin(), untype.end(), 1);
    for (std::size_t i = 0; i < members.size(); ++i)
        if (!typed(members[i].a) && !typed(members[i].b)) untype[i] = 0;  // nothing to set untyped
    return untype;
}

}  // namespace hapshare::prepare
