/*
 * Groups persons into nuclear families, one per father and mother pair, and records a note for
 * what it drops, splits or finds odd. Persons are handled throughout as indices into the `persons`
 * vector, which must therefore keep its order while a plan is in use. couples_of forms and sorts
 * the families, note_splits reports FIDs with several couples, drop_untraited removes children
 * without a phenotype and families emptied by that, and the last step counts who is still written.
 * Each step relies on the result of the one before, and notes appear in that order.
 */
#include "prepare/family_builder.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "io/text_input.h"
#include "prepare/report_text.h"

namespace hapshare::prepare {

namespace {

using person_key = std::pair<std::string, std::string>;  // FID, IID

std::string person_name(const source_person& p) { return p.fid + "/" + p.iid; }

// Reports at the line of the person passed in, which for parent problems is the child's line,
// since that is where the parent is named.
[[noreturn]] void pedigree_error(const source_person& p, const std::string& what) {
    input_error(p.where.file, p.where.line, "family " + p.fid + ": " + what);
}

// Keys on FID and IID together, so the same IID may occur in different FIDs. The values are
// positions in `persons`.
std::map<person_key, int> index_persons(const std::vector<source_person>& persons) {
    std::map<person_key, int> index;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const source_person& p = persons[i];
        // emplace leaves an existing entry alone, so on a repeat `at` still points to the first
        // person with this key, whose line the message quotes.
        const auto [at, fresh] = index.emplace(person_key{p.fid, p.iid}, static_cast<int>(i));
        if (!fresh)
            pedigree_error(p, "person " + p.iid + " is listed twice (first on line " +
                                  std::to_string(persons[at->second].where.line) + ")");
    }
    return index;
}

// The person index of a child's parent, or -1 when the file does not hold
// it (with `strict`, that ends the run as it names the parent).
int find_parent(const std::map<person_key, int>& index, const source_person& child, const std::string& parent,
                const char* role, bool strict) {
    // "0" means no parent given. couples_of skips persons with both parents "0" before calling
    // this, so the other parent has a name here.
    if (parent == "0") {
        if (strict)
            pedigree_error(child, "child " + child.iid + " has only one parent in the file (father " + child.father +
                                      ", mother " + child.mother + "); a child needs both parents");
        return -1;
    }
    // The lookup uses the child's own FID: a parent with the right IID in another FID counts as
    // missing.
    const auto found = index.find({child.fid, parent});
    if (found == index.end()) {
        if (strict)
            pedigree_error(child, "the " + std::string(role) + " " + parent + " of child " + child.iid +
                                      " is not in the file; a child needs both parents in the file");
        return -1;
    }
    return found->second;
}

// Why a child was dropped: "mother m1 not in the file", "no father given".
std::string missing_parents_text(const source_person& child, int father, int mother) {
    std::vector<std::string> parts;
    for (const auto& [found, role, name] : {std::tuple{father, "father", child.father},
                                            std::tuple{mother, "mother", child.mother}}) {
        // Indices of 0 and up are found parents; -1 marks the ones to explain. With father "0" and
        // mother m1 absent the text is "no father given, mother m1 not in the file".
        if (found >= 0) continue;
        parts.push_back(name == "0" ? "no " + std::string(role) + " given"
                                    : std::string(role) + " " + name + " not in the file");
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? ", " : "") + parts[i];
    return text;
}

// State shared by the check_sex calls of one pedigree, so that a parent of several children is
// named once.
struct sex_check {
    bool strict;
    std::set<std::pair<int, char>> warned;  // (parent, role) already named
    std::vector<std::string> warnings;
};

// A father coded female or a mother coded male: a warning once per parent
// (with `strict`, the end of the run).
void check_sex(const std::vector<source_person>& persons, const source_person& child, int parent, char role,
               sex_check& check) {
    const source_person& p = persons[parent];
    // The code that contradicts the role: 2 (female) for a father, 1 (male) for a mother. Any
    // other code, such as 0 for unknown, passes without a warning.
    const int wrong = role == 'f' ? 2 : 1;
    if (p.sex != wrong) return;
    const std::string role_name = role == 'f' ? "father" : "mother";
    const std::string coded = role == 'f' ? "female" : "male";
    const std::string line = std::to_string(p.where.line);
    if (check.strict)
        pedigree_error(child, "the " + role_name + " " + p.iid + " of child " + child.iid + " is " + coded + " (sex " +
                                  std::to_string(wrong) + " on line " + line + ")");
    // insertion fails when this parent was already named in this role, so a father of three
    // children gives one warning, quoting the first child met.
    if (!check.warned.emplace(parent, role).second) return;
    check.warnings.push_back("warning: the " + role_name + " " + person_name(p) + " of child " + child.iid +
                             " is coded " + coded + " (sex " + std::to_string(wrong) + " on " + p.where.file +
                             " line " + line + "); written as the " + role_name);
}

// One family per couple, with every child whose parents are both in the
// file; checks each parent's sex and role.
std::vector<nuclear_family> couples_of(const std::vector<source_person>& persons, bool strict,
                                       std::vector<std::string>& notes) {
    const std::map<person_key, int> index = index_persons(persons);
    std::vector<char> role(persons.size(), 0);  // 'f' father, 'm' mother of some couple
    // Maps (father, mother) to a position in `families`. The positions hold only until the
    // families are sorted below.
    std::map<std::pair<int, int>, std::size_t> family_of_couple;
    std::vector<nuclear_family> families;
    std::vector<std::string> orphans;
    sex_check sexes{strict, {}, {}};
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const source_person& child = persons[i];
        // Founders: no parents named, so they are nobody's child here and can enter a family only
        // as a parent.
        if (child.father == "0" && child.mother == "0") continue;
        // Tested before the lookups, which would find the child itself. It ends the run even
        // without `strict`, and even if the other parent is missing.
        if (child.father == child.iid) pedigree_error(child, "child " + child.iid + " is its own father");
        if (child.mother == child.iid) pedigree_error(child, "child " + child.iid + " is its own mother");
        const int father = find_parent(index, child, child.father, "father", strict);
        const int mother = find_parent(index, child, child.mother, "mother", strict);
        // A dropped child leaves no trace on its one known parent: the sex and role checks below
        // are skipped for it.
        if (father < 0 || mother < 0) {
            orphans.push_back(person_name(child) + " (" + missing_parents_text(child, father, mother) + ")");
            continue;
        }
        // Both indices are 0 or more at this point, so equality means the same person and not two
        // missing parents.
        if (father == mother)
            pedigree_error(child, "child " + child.iid + " has " + child.father + " as both father and mother");
        check_sex(persons, child, father, 'f', sexes);
        check_sex(persons, child, mother, 'm', sexes);
        // Roles are kept for the whole pedigree, so a person may be the father in several couples
        // but may not be a mother in any of them.
        for (const auto& [parent, mark] : {std::pair{father, 'f'}, std::pair{mother, 'm'}}) {
            if (role[parent] != 0 && role[parent] != mark)
                pedigree_error(child, "person " + persons[parent].iid +
                                          " is a father in one couple and a mother in another");
            role[parent] = mark;
        }
        // families.size() is the position the new family will take. For a couple seen before,
        // emplace keeps the old position, and the child joins that family.
        const auto [at, fresh] = family_of_couple.emplace(std::pair{father, mother}, families.size());
        if (fresh) families.push_back({child.fid, father, mother, {}});
        families[at->second].children.push_back(static_cast<int>(i));
    }
    if (!orphans.empty())
        notes.push_back("dropped " + count_of(orphans.size(), "child", "children") +
                        " without both parents in the file (--strict refuses them): " + name_list(orphans));
    notes.insert(notes.end(), sexes.warnings.begin(), sexes.warnings.end());

    // The written order depends on the contents alone (see the header).
    for (nuclear_family& f : families)
        std::sort(f.children.begin(), f.children.end(),
                  [&](int a, int b) { return persons[a].iid < persons[b].iid; });
    // No ties are possible: IIDs are unique within a FID, and two couples of one FID differ in at
    // least one parent. The order is thus fully determined by the names.
    std::sort(families.begin(), families.end(), [&](const nuclear_family& a, const nuclear_family& b) {
        return std::tie(a.fid, persons[a.father].iid, persons[a.mother].iid) <
               std::tie(b.fid, persons[b.father].iid, persons[b.mother].iid);
    });
    return families;
}

// Needs families of one FID to be adjacent, as the sort in couples_of leaves them. It runs before
// children are dropped, so it counts couples that may still disappear for lack of a phenotype.
void note_splits(const std::vector<source_person>& persons, const std::vector<nuclear_family>& families,
                 std::vector<std::string>& notes) {
    for (std::size_t i = 0; i < families.size();) {
        // [i, end) is the run of families sharing a FID. With F1, F1, F2 the first run is 0 to 2
        // and gives a note; the second is 2 to 3 and gives none.
        std::size_t end = i + 1;
        while (end < families.size() && families[end].fid == families[i].fid) ++end;
        if (end - i > 1) {
            std::vector<std::string> couples;
            for (std::size_t k = i; k < end; ++k)
                couples.push_back(persons[families[k].father].iid + " x " + persons[families[k].mother].iid);
            notes.push_back("split family " + families[i].fid + " into " + std::to_string(end - i) +
                            " nuclear families, one per couple: " + name_list(couples));
        }
        i = end;
    }
}

// Drops the children without a phenotype, then the families left without
// children.
void drop_untraited(const std::vector<source_person>& persons, const std::vector<trait_value>& traits,
                    std::vector<nuclear_family>& families, std::vector<std::string>& notes) {
    std::vector<std::string> dropped_children, dropped_families;
    std::vector<nuclear_family> kept;
    for (nuclear_family& f : families) {
        std::vector<int> children;
        for (int c : f.children) {
            // `traits` runs parallel to `persons`: the same index must mean the same person in
            // both. Only children are looked up, so a parent needs no phenotype.
            if (traits[c].present)
                children.push_back(c);
            else
                dropped_children.push_back(person_name(persons[c]));
        }
        f.children = std::move(children);
        // The couple can still be named once its children are gone, because the name uses only the
        // FID and the parents. Kept families stay in sorted order.
        if (f.children.empty())
            dropped_families.push_back(couple_name(persons, f));
        else
            kept.push_back(std::move(f));
    }
    families = std::move(kept);
    if (!dropped_children.empty())
        notes.push_back("dropped " + count_of(dropped_children.size(), "child", "children") +
                        " without a phenotype (-9 or NA): " + name_list(dropped_children));
    if (!dropped_families.empty())
        notes.push_back("dropped " + count_of(dropped_families.size(), "family", "families") +
                        " left without a child with a phenotype: " + name_list(dropped_families));
}

void note_unwritten_and_repeated(const std::vector<source_person>& persons, const std::vector<nuclear_family>& families,
                                 std::vector<std::string>& notes) {
    // Counts each person's places in the families that remain. Someone who is a child in one
    // family and a parent in another gets 2; a child dropped for lack of a phenotype still gets 1
    // as the parent of a kept family.
    std::vector<int> times(persons.size(), 0);
    for (const nuclear_family& f : families) {
        ++times[f.father];
        ++times[f.mother];
        for (int c : f.children) ++times[c];
    }
    std::vector<std::string> unwritten, repeated;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        // Includes persons already named in an earlier note, such as a dropped child who is no
        // parent in a kept family.
        if (times[i] == 0) unwritten.push_back(person_name(persons[i]));
        if (times[i] > 1) repeated.push_back(person_name(persons[i]));
    }
    if (!unwritten.empty())
        notes.push_back("left out " + count_of(unwritten.size(), "person", "persons") +
                        " in no written family (neither a parent nor a child with a phenotype): " +
                        name_list(unwritten));
    if (!repeated.empty())
        notes.push_back("wrote " + count_of(repeated.size(), "person", "persons") +
                        " in more than one family (a parent of two couples, or a child of one and a parent of "
                        "another): " +
                        name_list(repeated));
}

}  // namespace

std::string couple_name(const std::vector<source_person>& persons, const nuclear_family& f) {
    return f.fid + " (" + persons[f.father].iid + " x " + persons[f.mother].iid + ")";
}

// `strict` affects only couples_of; missing phenotypes drop children in either mode.
family_plan build_families(const std::vector<source_person>& persons, const std::vector<trait_value>& traits,
                           bool strict) {
    family_plan plan;
    plan.families = couples_of(persons, strict, plan.notes);
    note_splits(persons, plan.families, plan.notes);
    drop_untraited(persons, traits, plan.families, plan.notes);
    note_unwritten_and_repeated(persons, plan.families, plan.notes);
    return plan;
}

}  // namespace hapshare::prepare
