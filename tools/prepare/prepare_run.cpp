#include "prepare/prepare_run.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/family_builder.h"
#include "prepare/marker_filter.h"
#include "prepare/output_names.h"
#include "prepare/phenotypes.h"
#include "prepare/plink_binary.h"
#include "prepare/plink_text.h"
#include "prepare/recode.h"
#include "prepare/report_text.h"
#include "prepare/vcf_reader.h"
#include "prepare/writers.h"

namespace hapshare::prepare {

namespace {

[[noreturn]] void prepare_error(const std::string& what) { stop_run("hapshare-prepare: " + what + "\n", 1); }

void check_file_name(const std::string& option, const std::string& name) {
    if (name.empty()) prepare_error(option + " must not be empty");
    for (char c : name)
        if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
            prepare_error(option + " " + quoted(name) +
                         " must be a plain file name (no blanks, no directories): it is written in the run directory");
    for (const std::string reserved : {"parameters", "mergerare.txt", alleles_file_name, families_file_name})
        if (name == reserved) prepare_error(option + " must not be " + reserved + ", a file of the run directory");
}

source_data read_source(const prepare_options& o, const marker_filter& filter) {
    switch (o.kind) {
        case input_kind::plink_text: return read_plink_text(o.prefix, filter);
        case input_kind::plink_binary: return read_plink_binary(o.prefix, filter);
        case input_kind::vcf: return read_vcf(o.vcf_file, o.fam_file, filter);
    }
    return {};
}

void add_marker_tally(const marker_filter& f, const marker_tally& t, std::vector<std::string>& lines) {
    if (t.negative_position > 0)
        lines.push_back("dropped " + count_of(t.negative_position, "marker", "markers") +
                        " with a negative position (excluded in the map file)");
    if (t.outside_region > 0)
        lines.push_back("dropped " + count_of(t.outside_region, "marker", "markers") + " outside the region " +
                        f.region_text);
    if (t.not_listed > 0)
        lines.push_back("dropped " + count_of(t.not_listed, "marker", "markers") + " not in the marker list " +
                        f.list_file);
    std::vector<std::string> unknown;
    for (const std::string& id : f.ids)
        if (t.listed_ids_found.count(id) == 0) unknown.push_back(id);
    std::sort(unknown.begin(), unknown.end());
    if (!unknown.empty())
        lines.push_back("found no marker for " + count_of(unknown.size(), "id", "ids") + " of the marker list " +
                        f.list_file + ": " + name_list(unknown));
}

[[noreturn]] void no_marker_left(const marker_filter& f, const marker_tally& t, int untyped) {
    std::vector<std::string> reasons;
    if (t.outside_region > 0)
        reasons.push_back(std::to_string(t.outside_region) + " lie outside the region " + f.region_text);
    if (t.not_listed > 0)
        reasons.push_back(std::to_string(t.not_listed) + " are not in the marker list " + f.list_file);
    if (t.negative_position > 0) reasons.push_back(std::to_string(t.negative_position) + " have a negative position");
    if (untyped > 0) reasons.push_back(std::to_string(untyped) + " are untyped in every written person");
    std::string why;
    for (std::size_t i = 0; i < reasons.size(); ++i) why += (i > 0 ? ", " : "") + reasons[i];
    prepare_error("no marker is left to write: of the " + count_of(t.read, "marker", "markers") + " read, " + why);
}

// A sixth column of placeholders (0 or 1 for everybody) passes every check
// but leaves the test nothing to find; say so.
void note_constant_traits(const std::vector<trait_value>& traits, const family_plan& plan,
                          std::vector<std::string>& lines) {
    double first = 0, value = 0;
    bool seen = false;
    for (const nuclear_family& f : plan.families)
        for (int c : f.children) {
            parse_real(traits[c].text, value);
            if (seen && value != first) return;
            first = value;
            seen = true;
        }
    if (seen)
        lines.push_back("every written child has the phenotype " + traits[plan.families[0].children[0]].text +
                        ": the association test needs traits that vary "
                        "(is the phenotype in another file? see --pheno)");
}

// The genotype rows of the written persons, each once; names the written
// persons without genotypes (a .fam person with no VCF sample).
std::vector<int> written_rows(const source_data& d, const family_plan& plan, std::vector<std::string>& lines) {
    std::vector<char> written(d.persons.size(), 0);
    for (const nuclear_family& f : plan.families) {
        written[f.father] = written[f.mother] = 1;
        for (int c : f.children) written[c] = 1;
    }
    std::vector<int> rows;
    std::vector<std::string> untyped;
    for (std::size_t i = 0; i < d.persons.size(); ++i) {
        if (!written[i]) continue;
        if (d.persons[i].genotype_row >= 0)
            rows.push_back(d.persons[i].genotype_row);
        else
            untyped.push_back(d.persons[i].fid + "/" + d.persons[i].iid);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!untyped.empty())
        lines.push_back("wrote " + count_of(untyped.size(), "person", "persons") +
                        " untyped at every marker (no sample in the VCF): " + name_list(untyped));
    return rows;
}

}  // namespace

void check_options(const prepare_options& o) {
    check_file_name("--pedigree-file", o.pedigree_name);
    check_file_name("--output-file", o.output_name);
    if (o.pedigree_name == o.output_name) prepare_error("--pedigree-file and --output-file must differ");
    if (o.replicates < 1) prepare_error("--replicates must be at least 1, found " + std::to_string(o.replicates));
    if (o.segment_length < 1)
        prepare_error("--segment-length must be at least 1, found " + std::to_string(o.segment_length));
    if (!(o.cutoff > 0 && o.cutoff < 1)) prepare_error("--cutoff must lie between 0 and 1 (exclusive)");
    if (o.out_dir.empty()) prepare_error("--out must name the run directory");
}

std::string run_prepare(const prepare_options& o) {
    check_options(o);
    check_outputs_spare_inputs(o);
    const marker_filter filter = make_marker_filter(o.region, o.marker_list);
    const source_data d = read_source(o, filter);
    std::vector<std::string> lines = {d.description};
    add_marker_tally(filter, d.markers, lines);
    lines.insert(lines.end(), d.notes.begin(), d.notes.end());

    std::vector<std::string> pheno_notes;
    const std::vector<trait_value> traits = o.pheno_file.empty()
                                                ? traits_from_pedigree(d.persons)
                                                : traits_from_file(d.persons, o.pheno_file, o.pheno_name, pheno_notes);
    lines.insert(lines.end(), pheno_notes.begin(), pheno_notes.end());

    const family_plan families = build_families(d.persons, traits);
    lines.insert(lines.end(), families.notes.begin(), families.notes.end());
    if (families.families.empty())
        prepare_error("no family is left to write: a family needs a father, a mother and a child with a phenotype");

    note_constant_traits(traits, families, lines);

    const std::vector<int> rows = written_rows(d, families, lines);
    const marker_plan markers = recode_markers(d.genotypes, rows);
    lines.insert(lines.end(), markers.notes.begin(), markers.notes.end());
    if (markers.markers.empty()) no_marker_left(filter, d.markers, markers.untyped);

    const prepared_run run{o, d, traits, families, markers};
    write_run_directory(run);

    std::size_t children = 0;
    for (const nuclear_family& f : families.families) children += f.children.size();
    lines.push_back("wrote " + count_of(families.families.size(), "family", "families") + ", " +
                    count_of(children, "child", "children") + " and " +
                    count_of(markers.markers.size(), "marker", "markers") + " to " + o.out_dir + " (parameters, " +
                    o.pedigree_name + ", " + alleles_file_name + ", " + families_file_name + ")");
    std::string report;
    for (const std::string& line : lines) report += line + "\n";
    return report;
}

}  // namespace hapshare::prepare
