/*
 * Gathers what a run directory is made from, in one pass: it builds the marker filter, reads the
 * source through it, then takes the traits, the families and their numbered lines from the persons
 * read. Each step uses the results of the one before, so the order in read_prepare_input matters.
 * Along the way each step adds its remarks to one report, which therefore reads in the order of
 * the work. The genotypes stay in input order here; written_marker_order gives the order for
 * writing.
 */
#include "prepare/prepare_input.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/plink_binary.h"
#include "prepare/plink_text.h"
#include "prepare/report_text.h"
#include "prepare/vcf_reader.h"

namespace hapshare::prepare {

namespace {

// Picks the reader by input kind. Each gets the same filter, so markers are selected while reading
// rather than afterwards.
source_data read_source(const prepare_options& o, const marker_filter& filter) {
    switch (o.kind) {
        case input_kind::plink_text: return read_plink_text(o.prefix, filter);
        case input_kind::plink_binary: return read_plink_binary(o.prefix, filter);
        case input_kind::vcf: return read_vcf(o.vcf_file, o.fam_file, o.vcf_ids, filter);
    }
    // The three kinds all return above; a value outside them would give an empty source_data.
    return {};
}

// Reports each reason for dropping markers on its own line, and only when its count is above zero,
// so a run without a filter adds nothing for it.
void add_marker_tally(const marker_filter& f, const marker_tally& t, std::vector<std::string>& lines) {
    if (t.negative_position > 0)
        lines.push_back("dropped " + count_of(t.negative_position, "marker", "markers") +
                        " with a negative position (excluded in the map file)");
    if (t.other_chromosome > 0)
        lines.push_back("dropped " + count_of(t.other_chromosome, "marker", "markers") + " on other chromosomes than " +
                        f.chromosomes_text);
    if (t.outside_region > 0)
        lines.push_back("dropped " + count_of(t.outside_region, "marker", "markers") + " outside the region " +
                        f.region_text);
    if (t.not_listed > 0)
        lines.push_back("dropped " + count_of(t.not_listed, "marker", "markers") + " not in the marker list " +
                        f.list_file);
    // Ids of the list that no marker matched, which may point to a misspelling or a different
    // naming scheme. They are sorted so that the message does not depend on how the id set is
    // stored.
    std::vector<std::string> unknown;
    for (const std::string& id : f.ids)
        if (t.listed_ids_found.count(id) == 0) unknown.push_back(id);
    std::sort(unknown.begin(), unknown.end());
    if (!unknown.empty())
        lines.push_back("found no marker for " + count_of(unknown.size(), "id", "ids") + " of the marker list " +
                        f.list_file + ": " + name_list(unknown));
}

// A sixth column of placeholders (0 or 1 for everybody) passes every check
// but leaves the test nothing to find; say so.
void note_constant_traits(const std::vector<trait_value>& traits, const family_plan& plan,
                          std::vector<std::string>& lines) {
    // Points at the text of the last child seen. Comparing neighbours is enough: the first
    // difference ends the search, so while the loop runs all texts so far are equal. It stays null
    // when no family has a child, and then nothing is reported.
    const std::string* first = nullptr;
    for (const nuclear_family& f : plan.families)
        for (int c : f.children) {
            if (first && traits[c].text != *first) return;  // one double has one shortest text
            first = &traits[c].text;
        }
    if (first)
        lines.push_back("every written child has the phenotype " + *first +
                        ": the association test needs traits that vary "
                        "(is the phenotype in another file? see --pheno)");
}

// Names the written persons without genotypes (a .fam person with no VCF sample).
void note_untyped_persons(const source_data& d, const family_plan& plan, std::vector<std::string>& lines) {
    // One flag per person rather than a list, so that somebody who belongs to several families is
    // named once. The second loop then goes through the persons in input order.
    std::vector<char> written(d.persons.size(), 0);
    for (const nuclear_family& f : plan.families) {
        written[f.father] = written[f.mother] = 1;
        for (int c : f.children) written[c] = 1;
    }
    std::vector<std::string> untyped;
    // A negative genotype_row marks a person without genotypes.
    for (std::size_t i = 0; i < d.persons.size(); ++i)
        if (written[i] && d.persons[i].genotype_row < 0) untyped.push_back(d.persons[i].fid + "/" + d.persons[i].iid);
    if (!untyped.empty())
        lines.push_back("wrote " + count_of(untyped.size(), "person", "persons") +
                        " untyped at every marker (no sample in the VCF): " + name_list(untyped));
}

void lay_out_lines(prepare_input& in) {
    for (std::size_t f = 0; f < in.families.families.size(); ++f) {
        const nuclear_family& family = in.families.families[f];
        const int father = static_cast<int>(in.lines.size());
        in.family_first_line.push_back(father);
        const int index = static_cast<int>(f);
        in.lines.push_back({family.father, index, -1, -1});
        in.lines.push_back({family.mother, index, -1, -1});
        for (int c : family.children) in.lines.push_back({c, index, father, father + 1});
    }
}

}  // namespace

// The index is the last key, so no two different markers compare equal and std::sort gives the
// same order each time, even for markers with the same position and id.
std::vector<int> written_marker_order(const genotype_table& g, std::vector<int> markers) {
    std::sort(markers.begin(), markers.end(), [&](int a, int b) {
        return std::tie(g.markers[a].position, g.markers[a].id, a) < std::tie(g.markers[b].position, g.markers[b].id, b);
    });
    return markers;
}

prepare_input read_prepare_input(const prepare_options& o) {
    prepare_input in;
    in.filter = make_marker_filter(o.region, o.marker_list);
    // Must be complete before read_source, which filters by it. The keys are for matching; the
    // text keeps the names as given, for messages: "1" and "2" become "1,2".
    for (const std::string& name : o.chromosomes) {
        in.filter.chromosomes.push_back(chromosome_key(name));
        in.filter.chromosomes_text += (in.filter.chromosomes_text.empty() ? "" : ",") + name;
    }
    in.source = read_source(o, in.filter);
    const source_data& d = in.source;
    std::vector<std::string>& lines = in.report;
    lines.push_back(d.description);
    add_marker_tally(in.filter, d.markers, lines);
    lines.insert(lines.end(), d.notes.begin(), d.notes.end());

    // Stays empty when the traits come from the pedigree column; only reading a phenotype file can
    // add notes.
    std::vector<std::string> pheno_notes;
    in.traits = o.pheno_file.empty() ? traits_from_pedigree(d.persons)
                                     : traits_from_file(d.persons, o.pheno_file, o.pheno_name, pheno_notes);
    lines.insert(lines.end(), pheno_notes.begin(), pheno_notes.end());

    // The traits are passed in because they help decide which families remain, so they have to be
    // read first.
    in.families = build_families(d.persons, in.traits, o.strict);
    lines.insert(lines.end(), in.families.notes.begin(), in.families.notes.end());
    if (in.families.families.empty())
        stop_run("hapshare-prepare: no family is left to write: a family needs a father, a mother and a child with a "
                 "phenotype\n",
                 1);
    note_constant_traits(in.traits, in.families, lines);
    note_untyped_persons(d, in.families, lines);
    // Runs once the families are final, since line numbers are fixed by their order and their
    // number of children.
    lay_out_lines(in);

    // The sorted order is only compared with 0, 1, 2, ... to decide on the note. The markers are
    // not moved, so indices into the genotypes stay valid.
    std::vector<int> all(d.genotypes.markers.size());
    std::iota(all.begin(), all.end(), 0);
    if (written_marker_order(d.genotypes, all) != all)
        lines.push_back("put the markers in position order (the input lists them out of order)");
    return in;
}

}  // namespace hapshare::prepare
