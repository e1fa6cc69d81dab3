/*
 * Turns a prepared input, the run's markers and the options into the texts of a run directory's
 * files; nothing here touches the disk. run_directory_files calls the four text builders and pairs
 * each text with its file name. The builders share no state, but their numbers must agree: the
 * parameters list markers in the order of the pedigree's columns, the allele table explains the
 * codes in those columns, and the families table uses the pedigree's family numbers.
 */
#include "prepare/writers.h"

#include "driver/parameters_writer.h"

namespace hapshare::prepare {

namespace {

// Appends `word` to a blank-separated list.
void add_word(std::string& list, const std::string& word) {
    // The blank goes before each word but the first, so a list of one word has no blank at either
    // end.
    if (!list.empty()) list += ' ';
    list += word;
}

}  // namespace

int person_line_count(const prepare_input& in) { return static_cast<int>(in.lines.size()); }

// Positions and allele counts are pushed in one pass, so entry k of both describes the k-th pair
// of code columns in pedigree_text. A marker with letters A and G gets the count 2 and uses codes
// 0 and 1.
std::string parameters_text(const prepare_options& o, const prepare_input& in, const run_markers& markers) {
    const genotype_table& g = in.source.genotypes;
    parameters_values v;
    v.title = "hapshare parameters, written by hapshare-prepare";
    v.analysis_mode = o.test ? 2 : 1;
    v.data_file = o.pedigree_name;
    v.output_file = o.output_name;
    v.trait_mode = o.centre ? 0 : 1;
    for (const written_marker& m : markers.markers) {
        v.positions.push_back(g.markers[m.source].position);
        v.allele_counts.push_back(static_cast<int>(m.letters.size()));
    }
    v.replicate_count = o.replicates;
    v.person_count = person_line_count(in);
    v.segment_length = o.segment_length;
    v.merge_switch = o.merge ? 1 : 0;
    v.rare_cutoff = o.cutoff;
    // The qualified name picks the outer namespace's function that lays out the collected values,
    // not this one.
    return hapshare::parameters_text(v);
}

std::string pedigree_text(const prepare_input& in, const run_markers& markers) {
    std::string t = "family person father mother trait, then two allele codes per marker (letters in " +
                    std::string(alleles_file_name) + ")\n";
    const genotype_table& g = in.source.genotypes;
    std::vector<std::size_t> next_untyped(markers.markers.size(), 0);  // walks each marker's untyped lines
    for (std::size_t l = 0; l < in.lines.size(); ++l) {
        const written_line& line = in.lines[l];
        const trait_value& trait = in.traits[line.person];
        // Line and family indices count from 0 and are printed plus 1, which leaves 0 free to mean
        // no parent. The father's line alone decides for both parents.
        t += std::to_string(line.family + 1) + " " + std::to_string(l + 1) + " " +
             (line.father_line >= 0 ? std::to_string(line.father_line + 1) + " " + std::to_string(line.mother_line + 1)
                                    : "0 0") +
             " " + (trait.present ? trait.text : "nan");
        const int row = in.source.persons[line.person].genotype_row;
        for (std::size_t k = 0; k < markers.markers.size(); ++k) {
            const written_marker& m = markers.markers[k];
            int codes[2] = {-1, -1};
            // The mark belongs to a written line and is tested before the genotype row, so it
            // blanks a person who does have genotypes.
            const bool untyped_here =
                next_untyped[k] < m.untyped_lines.size() && m.untyped_lines[next_untyped[k]] == static_cast<int>(l);
            if (untyped_here) {
                ++next_untyped[k];
            } else if (row >= 0) {
                for (int a = 0; a < 2; ++a) {
                    const int allele = allele_at(g, m.source, row, a);
                    // A missing allele is negative and must be caught before it indexes code_of.
                    codes[a] = allele < 0 ? -1 : m.code_of[allele];
                }
            }
            // A pair read as 1 and 0 is written 0 1; a pair with one missing allele puts the -1
            // first.
            if (codes[1] < codes[0]) std::swap(codes[0], codes[1]);
            t += ' ';
            t += std::to_string(codes[0]);
            t += ' ';
            t += std::to_string(codes[1]);
        }
        t += '\n';
    }
    return t;
}

std::string alleles_text(const prepare_input& in, const run_markers& markers) {
    std::string t = "id\tposition\tcode\tallele\tchromosome\n";
    const genotype_table& g = in.source.genotypes;
    for (const written_marker& m : markers.markers) {
        const source_marker& s = g.markers[m.source];
        // A code is the letter's index in `letters`, so this table reads back what code_of wrote
        // only while the two are inverses.
        for (std::size_t code = 0; code < m.letters.size(); ++code)
            t += s.id + "\t" + std::to_string(s.position) + "\t" + std::to_string(code) + "\t" + m.letters[code] +
                 "\t" + s.chromosome + "\n";
    }
    return t;
}

std::string families_text(const prepare_input& in) {
    std::string t = "family\tfid\tfather\tmother\tchildren\n";
    const auto& persons = in.source.persons;
    int family = 0;
    for (const nuclear_family& f : in.families.families) {
        std::string children;
        for (int c : f.children) add_word(children, persons[c].iid);
        // The number is counted here from 1, so it matches the pedigree's only while `line.family`
        // follows the order of this list.
        t += std::to_string(++family) + "\t" + f.fid + "\t" + persons[f.father].iid + "\t" + persons[f.mother].iid +
             "\t" + children + "\n";
    }
    return t;
}

std::vector<run_file> run_directory_files(const prepare_options& o, const prepare_input& in,
                                          const run_markers& markers) {
    return {{"parameters", parameters_text(o, in, markers)},
            {o.pedigree_name, pedigree_text(in, markers)},
            {alleles_file_name, alleles_text(in, markers)},
            {families_file_name, families_text(in)}};
}

}  // namespace hapshare::prepare
