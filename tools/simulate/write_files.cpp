/*
 * Turns one simulated dataset into the texts of five files and places them in the output directory
 * as a group. Each text is built whole by a function that only reads the options, the panel and
 * the dataset; write_run_directory calls them in turn. The files must agree with each other, so
 * they share helpers: marker_snp ties a written marker to its panel SNP, genotype fixes the allele
 * order, and trait_text fixes the rounding of traits. Alleles are held as 0 and 1 with a negative
 * value for untyped, and each person list starts with the two parents.
 */
#include "simulate/write_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "io/output_file.h"
#include "driver/parameters_writer.h"
#include "numeric/run_stop.h"

namespace hapshare::simulate {

namespace {

// The pattern must take exactly one double; text beyond 63 characters is cut.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// j is the 0-based written marker, not a panel index: data.marker_snps translates it, which also
// covers a start beyond SNP 1 and steps between markers.
const panel_snp& marker_snp(const haplotype_panel& panel, const simulated_dataset& data, int j) {
    return panel.snps[static_cast<std::size_t>(data.marker_snps[static_cast<std::size_t>(j)])];
}

// The genotype at marker j, smaller allele first.
std::pair<int, int> genotype(const simulated_person& p, int j) {
    // Sorting hides which allele came from which haplotype. It also puts a negative, untyped
    // allele first, so a caller finds untyped and half-typed genotypes alike by testing the first
    // value alone. The pair is returned by value, so it holds no reference into the person.
    return std::minmax(p.allele_a[static_cast<std::size_t>(j)], p.allele_b[static_cast<std::size_t>(j)]);
}

// Multiplying by 100.0 first keeps the division out of integers: 1 of 3 gives 33.33%, not 0.
std::string percent(int part, int whole) { return whole == 0 ? "0.00%" : format("%.2f%%", 100.0 * part / whole); }

// Where the hidden effect SNP lies and how well the written markers stand in
// for it.
std::string hidden_effect_text(const haplotype_panel& panel, const simulated_dataset& data) {
    const panel_snp& snp = panel.snps[static_cast<std::size_t>(data.effect_snp)];
    // effect_marker counts the hidden SNP as part of the window, the written markers do not. With
    // 5 written markers, effect marker 3 leaves 2 ahead and lies between 2 and 3; 1 lies before
    // them all, and 6 leaves 5 ahead, so it lies after marker 5.
    const int before = data.effect_marker - 1;  // written markers ahead of it
    std::string where = before == 0                   ? "before written marker 1"
                        : before == data.marker_count ? "after written marker " + std::to_string(data.marker_count)
                                                      : "between written markers " + std::to_string(before) + " and " +
                                                            std::to_string(before + 1);
    const best_proxy proxy = best_written_proxy(panel, data.effect_snp, data.marker_snps);
    std::string t = "\nhidden effect SNP (simulated, written in no file): panel SNP " +
                    std::to_string(data.effect_snp + 1) + ", " + snp.id + " at " + std::to_string(snp.base_pair) +
                    ", REF " + snp.ref + ", ALT " + snp.alt + ", " + where + "\n";
    t += "  ALT frequency " + format("%.3f", alt_frequency(panel, data.effect_snp)) + " in the panel, " +
         format("%.3f", data.hidden_founder_alt_frequency) +
         " in the founders; largest panel r² with a written marker " + format("%.3f", proxy.r_squared) + " (marker " +
         std::to_string(proxy.marker) + ")\n";
    return t;
}

}  // namespace

// A small negative trait such as -0.00003 rounds to -0.0000; the sign is dropped so that zero has
// one spelling in both pedigree files.
std::string trait_text(double trait) {
    const std::string text = format("%.4f", trait);
    return text == "-0.0000" ? "0.0000" : text;
}

std::string parameters_text(const simulate_options& o, const haplotype_panel& panel, const simulated_dataset& data) {
    parameters_values v;
    v.title = "hapshare parameters, simulated by hapshare-simulate with seed " + std::to_string(o.seed) +
              " (run-info.txt tells how)";
    v.analysis_mode = o.analysis_mode;
    v.data_file = o.data_file;
    v.output_file = o.output_file;
    v.trait_mode = o.trait_mode;
    for (int j = 0; j < data.marker_count; ++j) {
        v.positions.push_back(marker_snp(panel, data, j).base_pair);
        // Panel SNPs have just REF and ALT, hence two alleles at each marker.
        v.allele_counts.push_back(2);
    }
    v.replicate_count = o.replicate_count;
    v.person_count = person_count(data);
    v.segment_length = o.segment_length;
    v.merge_switch = o.merge ? 1 : 0;
    v.rare_cutoff = o.rare_cutoff;
    // The qualified name selects the writer in the outer namespace, which takes the filled-in
    // values, rather than this function.
    return hapshare::parameters_text(v);
}

std::string pedigree_text(const simulated_dataset& data) {
    std::string t = "famid pid fid mid trait";
    // Each marker has two columns: two markers give m1a m1b m2a m2b. The genotype loop below must
    // write its pairs in this same order.
    for (int j = 1; j <= data.marker_count; ++j) t += " m" + std::to_string(j) + "a m" + std::to_string(j) + "b";
    t += "\n";
    for (const simulated_family& family : data.families)
        for (const simulated_person& p : family.persons) {
            t += std::to_string(family.family_id) + " " + std::to_string(p.person_id) + " " +
                 std::to_string(p.father_id) + " " + std::to_string(p.mother_id) + " " +
                 (p.is_child ? trait_text(p.trait) : "-9");
            for (int j = 0; j < data.marker_count; ++j) {
                const auto [first, second] = genotype(p, j);
                t.append(" ").append(std::to_string(first)).append(" ").append(std::to_string(second));
            }
            t += "\n";
        }
    return t;
}

namespace {

// PLINK reads a phenotype of -9 as missing.
void check_plink_traits(const simulated_dataset& data) {
    // Tests the printed text, not the stored double, because the rounded form is what PLINK reads:
    // -9.00003 prints as -9.0000 and stops the run, while -9.0001 passes. Parents are skipped,
    // since their -9 is meant as missing. Children's ids follow the two parents', so person 3 is
    // named child 1.
    for (const simulated_family& family : data.families)
        for (const simulated_person& p : family.persons)
            if (p.is_child && std::strtod(trait_text(p.trait).c_str(), nullptr) == -9)
                stop_run("hapshare-simulate: child " + std::to_string(p.person_id - 2) + " of family " +
                             std::to_string(family.family_id) + " has the trait " + trait_text(p.trait) +
                             ", which PLINK reads as missing; choose another --trait-mean or --seed\n",
                         1);
}

}  // namespace

std::string plink_ped_text(const simulated_dataset& data) {
    // Repeated here so that a caller who wants only this text gets the same check as
    // write_run_directory.
    check_plink_traits(data);
    std::string t;
    for (const simulated_family& family : data.families)
        for (const simulated_person& p : family.persons) {
            t += std::to_string(family.family_id) + " " + std::to_string(p.person_id) + " " +
                 std::to_string(p.father_id) + " " + std::to_string(p.mother_id) + " " + std::to_string(p.sex) + " " +
                 (p.is_child ? trait_text(p.trait) : "-9");
            for (int j = 0; j < data.marker_count; ++j) {
                const auto [first, second] = genotype(p, j);
                // The smaller allele comes first, so this one test also catches half-typed
                // genotypes, whose typed allele is dropped here though pedigree_text keeps it.
                // Typed alleles move up by one, 0 to 1 and 1 to 2, because 0 means missing to
                // PLINK.
                if (first < 0)
                    t += " 0 0";  // PLINK holds no half calls
                else
                    t.append(" ").append(std::to_string(first + 1)).append(" ").append(std::to_string(second + 1));
            }
            t += "\n";
        }
    return t;
}

// PLINK matches map lines to the genotype columns of plink.ped by position, so this loop must
// visit the markers in the same order as plink_ped_text.
std::string plink_map_text(const simulate_options& o, const haplotype_panel& panel, const simulated_dataset& data) {
    std::string t;
    for (int j = 0; j < data.marker_count; ++j) {
        const panel_snp& snp = marker_snp(panel, data, j);
        t += o.chromosome + " " + snp.id + " " + snp.centimorgan + " " + std::to_string(snp.base_pair) + "\n";
    }
    return t;
}

std::string run_info_text(const simulate_options& o, const haplotype_panel& panel, const simulated_dataset& data) {
    const int m = data.marker_count;
    // The recorded command carries the choices the seed made as plain numbers: a first_snp of 41
    // becomes start 42, and a random effect marker becomes its number. Clearing
    // effect_marker_random keeps the options from still asking for a draw. Other draws are not
    // shifted by this, as each kind has its own stream.
    simulate_options resolved = o;
    resolved.start_snp = data.first_snp + 1;
    resolved.effect_marker = data.effect_marker;
    resolved.effect_marker_random = false;

    // Keyed by the number of children, so the listing further down comes out in ascending order.
    std::map<int, int> families_by_children;
    int children = 0;
    std::vector<int> alt(static_cast<std::size_t>(m), 0), typed(static_cast<std::size_t>(m), 0);
    for (const simulated_family& family : data.families) {
        const int c = static_cast<int>(family.persons.size()) - 2;
        ++families_by_children[c];
        children += c;
        // Only persons 0 and 1, the parents, are counted, since children merely repeat founder
        // alleles. A half-typed genotype adds its one typed allele, and summing the alleles counts
        // ALT because ALT is 1.
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < m; ++j)
                for (const int allele : {family.persons[k].allele_a[j], family.persons[k].allele_b[j]})
                    if (allele >= 0) {
                        ++typed[j];
                        alt[j] += allele;
                    }
    }
    const int persons = person_count(data);

    std::string t = "hapshare-simulate run\n\n";
    t += "command (regenerates these files, with --out DIR added):\n  " + command_line(resolved) + "\n\n";
    t += "panel: " + panel.file_name + ", " + std::to_string(panel.haplotypes.size()) + " haplotypes at " +
         std::to_string(panel.snps.size()) + " SNPs\n";
    t += "founders: " +
         std::string(o.founders == founder_draw::people ? "a panel person's two haplotypes each"
                                                        : "two panel haplotypes drawn independently each") +
         ", with replacement\n";
    t += "marker window: panel SNPs " + std::to_string(data.first_snp + 1) + " to " +
         std::to_string(data.simulated_snps.back() + 1);
    if (o.snp_step > 1) t += " in steps of " + std::to_string(o.snp_step);
    // The frequency range is mentioned only if it could exclude a window; at 0 every window was
    // eligible and the shorter note below is used.
    if (data.start_chosen_by_seed && o.effect_min_frequency > 0)
        t += " (start chosen by the seed among the " + std::to_string(data.eligible_windows) +
             (data.effect_marker_chosen_by_seed ? " windows with a marker the effect may take at"
                                                : " windows whose effect SNP has") +
             " a panel ALT frequency within " + effect_frequency_range(o.effect_min_frequency) + ")";
    else if (data.start_chosen_by_seed)
        t += " (start chosen by the seed)";
    t += "\n";
    if (data.effect_marker_chosen_by_seed)
        t += "effect marker: " + std::to_string(data.effect_marker) + " of the window, chosen by the seed among " +
             std::to_string(data.eligible_effect_markers) + (data.eligible_effect_markers == 1 ? " marker" : " markers") +
             (o.effect_min_frequency > 0
                  ? " whose panel ALT frequency lies within " + effect_frequency_range(o.effect_min_frequency)
                  : std::string()) +
             "\n";
    // map_length is in Morgans, so 0.0125 prints as 1.2500 cM.
    if (o.recombination_map)
        t += "recombination: crossovers along the panel's genetic map by Haldane's model (one per Morgan on "
             "average), " +
             format("%.4f", 100 * data.map_length) + " cM from the first simulated SNP to the last\n\n";
    else
        t += "recombination between adjacent markers: " + shortest_real_text(o.recombination) + " per meiosis\n\n";
    t += "marker  SNP           base pair  cM        REF  ALT  ALT frequency in typed founders\n";
    for (int j = 0; j < m; ++j) {
        const panel_snp& snp = marker_snp(panel, data, j);
        char line[256];
        // With no typed founder allele the frequency is a dash, which avoids dividing by zero; 3
        // ALT of 8 typed gives 0.375. The string made by format lives until the end of this full
        // expression, so its c_str() stays valid during the call.
        std::snprintf(line, sizeof line, "%6d  %-12s  %9lld  %-8s  %-3s  %-3s  %s%s\n", j + 1, snp.id.c_str(),
                      snp.base_pair, snp.centimorgan.c_str(), snp.ref.c_str(), snp.alt.c_str(),
                      typed[j] == 0 ? "-" : format("%.3f", static_cast<double>(alt[j]) / typed[j]).c_str(),
                      !data.effect_hidden && j + 1 == data.effect_marker ? "  (effect marker)" : "");
        t += line;
    }
    if (data.effect_hidden) t += hidden_effect_text(panel, data);
    t += "\ntrait of children: " + shortest_real_text(o.trait_mean);
    // The hidden case must be tested first: a hidden effect also has a positive effect_marker, and
    // the second branch would then name a position in the window as if it were a written marker.
    if (data.effect_hidden)
        t += " + " + shortest_real_text(o.effect) + " x (ALT alleles at the hidden effect SNP)";
    else if (data.effect_marker > 0)
        t += " + " + shortest_real_text(o.effect) + " x (ALT alleles at marker " + std::to_string(data.effect_marker) +
             ")";
    t += " + " + shortest_real_text(o.noise_sd) + " x N(0,1); parents' trait -9 (not used)\n\n";
    t += "families: " + std::to_string(data.families.size()) + "; children: " + std::to_string(children) +
         "; person lines: " + std::to_string(persons) + "\n";
    for (const auto& [count, families] : families_by_children)
        t += "  " + std::to_string(families) + (families == 1 ? " family" : " families") + " with " +
             std::to_string(count) + (count == 1 ? " child" : " children") + "\n";
    // One genotype per person and written marker, the base of both percentages: 400 persons at 12
    // markers make 4800, so 48 untyped are 1.00%.
    const int genotypes = persons * m;
    t += "genotypes: " + std::to_string(genotypes) + "; untyped " + std::to_string(data.untyped_genotypes) + " (" +
         percent(data.untyped_genotypes, genotypes) + "), half-typed " + std::to_string(data.half_typed_genotypes) +
         " (" + percent(data.half_typed_genotypes, genotypes) + "; written 0 0 in plink.ped)\n\n";
    t += "files: parameters, " + o.data_file + ", plink.ped, plink.map, run-info.txt\n";
    return t;
}

void write_run_directory(const simulate_options& o, const haplotype_panel& panel, const simulated_dataset& data) {
    // The one fault building a text can find is checked before any file is
    // written; then each text is built and written in turn, so that only one
    // of a chromosome-scale dataset's large texts is held at a time, and the
    // files are put in place together once all are complete.
    check_plink_traits(data);
    output_group files(o.out_dir);
    const auto write = [&files](const std::string& name, const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), files.add(name));
    };
    // Each text is a temporary that is freed at the end of its own statement; storing them in
    // variables first would hold them all in memory together.
    write("parameters", parameters_text(o, panel, data));
    write(o.data_file, pedigree_text(data));
    write("plink.ped", plink_ped_text(data));
    write("plink.map", plink_map_text(o, panel, data));
    write("run-info.txt", run_info_text(o, panel, data));
    files.commit();
}

}  // namespace hapshare::simulate
