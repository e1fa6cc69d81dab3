#pragma once
// Simulated nuclear families over a window of consecutive panel SNPs.
#include <cstdint>
#include <vector>

#include "simulate/options.h"
#include "simulate/panel.h"
#include "simulate/random_stream.h"

namespace hapshare::simulate {

// Alleles 0 (REF) / 1 (ALT) / -1 (untyped) per marker [0 .. M-1], a byte
// each: a chromosome-scale dataset holds tens of millions of them.
using allele_row = std::vector<std::int8_t>;

struct simulated_person {
    int person_id = 0;                 // 1 father, 2 mother, 3.. the children, within the family
    int father_id = 0, mother_id = 0;  // 0 for the parents
    int sex = 0;                       // 1 male, 2 female
    bool is_child = false;
    double trait = 0;  // children only
    // A child's allele_a came from the father, allele_b from the mother.
    allele_row allele_a, allele_b;
};

struct simulated_family {
    int family_id = 0;                      // 1..F
    std::vector<simulated_person> persons;  // father, mother, children
};

struct simulated_dataset {
    int first_snp = 0;                // 0-based panel index of the window's first SNP
    int window_size = 0;              // SNPs simulated: the written markers and a hidden effect marker
    int marker_count = 0;             // markers written
    std::vector<int> simulated_snps;  // 0-based panel index of each simulated SNP, hidden one included
    std::vector<int> marker_snps;     // 0-based panel index of each written marker
    bool start_chosen_by_seed = false;
    int eligible_windows = 0;  // windows the seed could choose from
    // The effect marker's panel SNP (0-based; -1 without an effect marker),
    // whether it is left out of the files, and, when it is, its ALT
    // frequency among the founders (the files cannot show it).
    int effect_snp = -1;
    int effect_marker = 0;  // 1-based in the window, as --effect-marker gives it or the seed chose it
    bool effect_marker_chosen_by_seed = false;
    int eligible_effect_markers = 0;  // markers the seed could choose from
    bool effect_hidden = false;
    double map_length = 0;  // Morgans from the first simulated SNP to the last, under --recombination map
    double hidden_founder_alt_frequency = 0;
    std::vector<simulated_family> families;
    int untyped_genotypes = 0;     // both alleles missing
    int half_typed_genotypes = 0;  // one allele missing
};

// Draws everything from the options' seed; the window must fit the panel
// (fit_to_panel). Ends the run (status 2) when no window meets
// --effect-min-frequency, or the one given by --start does not. Under
// --effect-marker random the seed chooses the effect marker (a stream of its
// own) among the window's markers that may carry it.
simulated_dataset simulate_families(const simulate_options& options, const haplotype_panel& panel);

// Whether panel SNP `snp` (0-based) may carry the effect under
// --effect-min-frequency.
bool effect_frequency_fits(const simulate_options& options, const haplotype_panel& panel, int snp);
// "[F, 1-F]", as messages and run-info.txt write the range.
std::string effect_frequency_range(double min_frequency);

// Panel SNPs (0-based) of the markers written for a window starting at
// `first_snp`: the window less a hidden effect marker. Needs a fixed effect
// marker (not random).
std::vector<int> written_marker_snps(const simulate_options& options, int first_snp);

// One meiosis under Haldane's model, for --recombination map: the parent's
// haplotype to start from is drawn from `start`, as transmit draws it; the
// crossovers are the points of a Poisson process of rate 1 per Morgan along
// the map, drawn from `crossover` as exponential gaps from marker 1 on, and
// the child switches haplotype once for every crossover between two adjacent
// markers. `morgans` holds each marker's map position, never decreasing.
allele_row transmit_along_map(random_stream& start, random_stream& crossover, const allele_row& a, const allele_row& b,
                              const std::vector<double>& morgans);

// How well the written markers stand in for the effect SNP: its largest
// panel r² with any of them other than itself, and that marker (1-based
// among the written ones; 0 when there is none).
struct best_proxy {
    double r_squared = 0;
    int marker = 0;
};
best_proxy best_written_proxy(const haplotype_panel& panel, int effect_snp, const std::vector<int>& marker_snps);

// Person lines in all families.
int person_count(const simulated_dataset& data);

}  // namespace hapshare::simulate
