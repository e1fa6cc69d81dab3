#include "prepare/writers.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "driver/parameters_writer.h"
#include "io/output_file.h"
#include "numeric/run_stop.h"

namespace hapshare::prepare {

namespace {

// Appends `word` to a blank-separated list.
void add_word(std::string& list, const std::string& word) {
    if (!list.empty()) list += ' ';
    list += word;
}

// The two codes of a written person at one marker, smaller first.
std::pair<int, int> codes_at(const prepared_run& run, const recoded_marker& m, int row) {
    if (row < 0) return {-1, -1};
    const genotype_table& g = run.source.genotypes;
    int codes[2];
    for (int k = 0; k < 2; ++k) {
        const int allele = allele_at(g, m.source, row, k);
        codes[k] = allele < 0 ? -1 : m.code_of[allele];
    }
    return codes[0] <= codes[1] ? std::pair{codes[0], codes[1]} : std::pair{codes[1], codes[0]};
}

}  // namespace

int person_line_count(const family_plan& families) {
    int lines = 0;
    for (const nuclear_family& f : families.families) lines += 2 + static_cast<int>(f.children.size());
    return lines;
}

std::string parameters_text(const prepared_run& run) {
    const prepare_options& o = run.options;
    const genotype_table& g = run.source.genotypes;
    parameters_values v;
    v.title = "hapshare parameters, written by hapshare-prepare";
    v.analysis_mode = o.test ? 2 : 1;
    v.data_file = o.pedigree_name;
    v.output_file = o.output_name;
    v.trait_mode = o.centre ? 0 : 1;
    for (const recoded_marker& m : run.markers.markers) {
        v.positions.push_back(g.markers[m.source].position);
        v.allele_counts.push_back(static_cast<int>(m.letters.size()));
    }
    v.replicate_count = o.replicates;
    v.person_count = person_line_count(run.families);
    v.segment_length = o.segment_length;
    v.merge_switch = o.merge ? 1 : 0;
    v.rare_cutoff = o.cutoff;
    return hapshare::parameters_text(v);
}

std::string pedigree_text(const prepared_run& run) {
    std::string t = "family person father mother trait, then two allele codes per marker (letters in " +
                    std::string(alleles_file_name) + ")\n";
    int person = 0;
    int family = 0;
    for (const nuclear_family& f : run.families.families) {
        ++family;
        const int father_number = person + 1, mother_number = person + 2;
        std::vector<int> members = {f.father, f.mother};
        members.insert(members.end(), f.children.begin(), f.children.end());
        for (std::size_t i = 0; i < members.size(); ++i) {
            const int p = members[i];
            const bool child = i >= 2;
            const trait_value& trait = run.traits[p];
            t += std::to_string(family) + " " + std::to_string(++person) + " " +
                 (child ? std::to_string(father_number) + " " + std::to_string(mother_number) : "0 0") + " " +
                 (trait.present ? trait.text : "nan");
            const int row = run.source.persons[p].genotype_row;
            for (const recoded_marker& m : run.markers.markers) {
                const auto [a, b] = codes_at(run, m, row);
                t += ' ';
                t += std::to_string(a);
                t += ' ';
                t += std::to_string(b);
            }
            t += '\n';
        }
    }
    return t;
}

std::string alleles_text(const prepared_run& run) {
    std::string t = "id\tposition\tcode\tallele\tchromosome\n";
    const genotype_table& g = run.source.genotypes;
    for (const recoded_marker& m : run.markers.markers) {
        const source_marker& s = g.markers[m.source];
        for (std::size_t code = 0; code < m.letters.size(); ++code)
            t += s.id + "\t" + std::to_string(s.position) + "\t" + std::to_string(code) + "\t" + m.letters[code] +
                 "\t" + s.chromosome + "\n";
    }
    return t;
}

std::string families_text(const prepared_run& run) {
    std::string t = "family\tfid\tfather\tmother\tchildren\n";
    const auto& persons = run.source.persons;
    int family = 0;
    for (const nuclear_family& f : run.families.families) {
        std::string children;
        for (int c : f.children) add_word(children, persons[c].iid);
        t += std::to_string(++family) + "\t" + f.fid + "\t" + persons[f.father].iid + "\t" + persons[f.mother].iid +
             "\t" + children + "\n";
    }
    return t;
}

void write_run_directory(const prepared_run& run) {
    // Each file is written whole or not at all, and they are put in place
    // together once all are complete.
    write_files_in_directory(run.options.out_dir, {{"parameters", parameters_text(run)},
                                                   {run.options.pedigree_name, pedigree_text(run)},
                                                   {alleles_file_name, alleles_text(run)},
                                                   {families_file_name, families_text(run)}});
}

}  // namespace hapshare::prepare
