#include "prepare/family_builder.h"

#include <algorithm>
#include <map>
#include <utility>

#include "io/text_input.h"
#include "prepare/report_text.h"

namespace hapshare::prepare {

namespace {

using person_key = std::pair<std::string, std::string>;  // FID, IID

std::string person_name(const source_person& p) { return p.fid + "/" + p.iid; }

[[noreturn]] void pedigree_error(const source_person& p, const std::string& what) {
    input_error(p.where.file, p.where.line, "family " + p.fid + ": " + what);
}

std::map<person_key, int> index_persons(const std::vector<source_person>& persons) {
    std::map<person_key, int> index;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const source_person& p = persons[i];
        const auto [at, fresh] = index.emplace(person_key{p.fid, p.iid}, static_cast<int>(i));
        if (!fresh)
            pedigree_error(p, "person " + p.iid + " is listed twice (first on line " +
                                  std::to_string(persons[at->second].where.line) + ")");
    }
    return index;
}

int find_parent(const std::map<person_key, int>& index, const source_person& child, const std::string& parent,
                const char* role) {
    if (parent == "0")
        pedigree_error(child, "child " + child.iid + " has only one parent in the file (father " + child.father +
                                  ", mother " + child.mother + "); a child needs both parents");
    if (parent == child.iid) pedigree_error(child, "child " + child.iid + " is its own " + role);
    const auto found = index.find({child.fid, parent});
    if (found == index.end())
        pedigree_error(child, "the " + std::string(role) + " " + parent + " of child " + child.iid +
                                  " is not in the file; a child needs both parents in the file");
    return found->second;
}

// One family per couple, in the order of each couple's first child; checks
// each parent's sex and role.
std::vector<nuclear_family> couples_of(const std::vector<source_person>& persons) {
    const std::map<person_key, int> index = index_persons(persons);
    std::vector<char> role(persons.size(), 0);  // 'f' father, 'm' mother of some couple
    std::map<std::pair<int, int>, std::size_t> family_of_couple;
    std::vector<nuclear_family> families;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        const source_person& child = persons[i];
        if (child.father == "0" && child.mother == "0") continue;
        const int father = find_parent(index, child, child.father, "father");
        const int mother = find_parent(index, child, child.mother, "mother");
        if (father == mother)
            pedigree_error(child, "child " + child.iid + " has " + child.father + " as both father and mother");
        if (persons[father].sex == 2)
            pedigree_error(child, "the father " + child.father + " of child " + child.iid +
                                      " is female (sex 2 on line " + std::to_string(persons[father].where.line) + ")");
        if (persons[mother].sex == 1)
            pedigree_error(child, "the mother " + child.mother + " of child " + child.iid +
                                      " is male (sex 1 on line " + std::to_string(persons[mother].where.line) + ")");
        for (const auto& [parent, mark] : {std::pair{father, 'f'}, std::pair{mother, 'm'}}) {
            if (role[parent] != 0 && role[parent] != mark)
                pedigree_error(child, "person " + persons[parent].iid +
                                          " is a father in one couple and a mother in another");
            role[parent] = mark;
        }
        const auto [at, fresh] = family_of_couple.emplace(std::pair{father, mother}, families.size());
        if (fresh) families.push_back({child.fid, father, mother, {}});
        families[at->second].children.push_back(static_cast<int>(i));
    }
    // Written order: by the first appearance of the FID, couples of one FID
    // in the order of their first child (the sort is stable).
    std::map<std::string, std::size_t> fid_order;
    for (std::size_t i = 0; i < persons.size(); ++i) fid_order.emplace(persons[i].fid, i);
    std::stable_sort(families.begin(), families.end(), [&](const nuclear_family& a, const nuclear_family& b) {
        return fid_order.at(a.fid) < fid_order.at(b.fid);
    });
    return families;
}

std::string couple_name(const std::vector<source_person>& persons, const nuclear_family& f) {
    return f.fid + " (" + persons[f.father].iid + " x " + persons[f.mother].iid + ")";
}

void note_splits(const std::vector<source_person>& persons, const std::vector<nuclear_family>& families,
                 std::vector<std::string>& notes) {
    for (std::size_t i = 0; i < families.size();) {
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
            if (traits[c].present)
                children.push_back(c);
            else
                dropped_children.push_back(person_name(persons[c]));
        }
        f.children = std::move(children);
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
    std::vector<int> times(persons.size(), 0);
    for (const nuclear_family& f : families) {
        ++times[f.father];
        ++times[f.mother];
        for (int c : f.children) ++times[c];
    }
    std::vector<std::string> unwritten, repeated;
    for (std::size_t i = 0; i < persons.size(); ++i) {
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

family_plan build_families(const std::vector<source_person>& persons, const std::vector<trait_value>& traits) {
    family_plan plan;
    plan.families = couples_of(persons);
    note_splits(persons, plan.families, plan.notes);
    drop_untraited(persons, traits, plan.families, plan.notes);
    note_unwritten_and_repeated(persons, plan.families, plan.notes);
    return plan;
}

}  // namespace hapshare::prepare
