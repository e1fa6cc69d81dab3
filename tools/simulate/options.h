#pragma once
// The generator's command line: every choice of a simulated run, with its
// default. parse_options reads `--name value` (or `--name=value`) words;
// `--help` asks for usage_text.
#include <cstdint>
#include <string>
#include <vector>

namespace hapshare::simulate {

enum class founder_draw {
    haplotypes,  // each founder: two panel haplotypes drawn independently
    people,      // each founder: the two haplotypes of one panel person
};

// The bundled panels: the installed copies (PREFIX/share/hapshare) for an
// installed program, else the copies in the source tree (tools/simulate/data):
// "chr20" (299 SNPs over 120 kb, the default) and "chr20-3mb" (6,722 SNPs over
// 3 Mb, for scans of many windows).
std::string default_panel_path();
// The path of a bundled panel by name; empty for a name that is none.
std::string bundled_panel_path(const std::string& name);
inline constexpr const char* default_panel_name = "chr20";

struct simulate_options {
    std::string out_dir;  // required
    std::string panel = default_panel_path();
    // The bundled panel's name, written into run-info.txt's command line when
    // it is not the default; empty when --panel named a file.
    std::string bundled_panel = default_panel_name;
    std::uint64_t seed = 1;
    bool help = false;
    bool version = false;

    // Families and markers.
    int family_count = 100;
    int min_children = 2, max_children = 3;  // drawn uniformly per family
    int marker_count = 12;
    // --markers all: as many markers as the panel holds from the start at the
    // step; fit_to_panel sets marker_count.
    bool all_markers = false;
    int start_snp = 0;  // 1-based panel SNP of marker 1; 0: chosen by the seed
    int snp_step = 1;   // markers are every snp_step-th panel SNP from the start
    founder_draw founders = founder_draw::haplotypes;
    double recombination = 0;  // crossover chance between adjacent markers, per meiosis
    // --recombination map: crossovers along the panel's cM positions under
    // Haldane's model instead of a fixed chance per interval.
    bool recombination_map = false;

    // Missing data, per person and marker.
    double missing_rate = 0;  // both alleles untyped
    double half_rate = 0;     // one allele untyped

    // Children's trait: trait_mean + effect * (ALT alleles at effect_marker) + noise_sd * N(0,1).
    int effect_marker = 0;  // 1-based marker of the window; 0: no effect
    // --effect-marker random: the seed chooses the effect marker (see
    // simulate_families); effect_marker stays 0 until then.
    bool effect_marker_random = false;
    double effect = 0;
    // The effect marker shapes the trait but is written nowhere, so the
    // causal SNP lies between the markers hapshare and PLINK see.
    bool hide_effect_marker = false;
    // A start chosen by the seed is drawn only among windows whose effect SNP
    // has a panel ALT frequency within [F, 1 - F]; 0 lets every window in.
    double effect_min_frequency = 0;
    double trait_mean = 0;
    double noise_sd = 1;

    // What the `parameters` file asks of the run.
    int analysis_mode = 2;
    int trait_mode = 0;  // 0 centres the traits
    int replicate_count = 1000;
    int segment_length = 4;
    bool merge = false;
    double rare_cutoff = 0.05;
    std::string data_file = "families.txt";
    std::string output_file = "results.txt";
    std::string chromosome = "20";  // for plink.map; the panel does not say
};

// Reads the words after the program name. Ends the run (stop_run, status 2)
// with one line naming the offending option or value.
simulate_options parse_options(const std::vector<std::string>& words);

// Checks the options against the panel's SNP count (window and start).
void check_window(const simulate_options& options, int panel_snp_count);

// The options for a panel of `panel_snp_count` SNPs: --markers all resolved
// to a count (from --start, or SNP 1, at the step), then the checks that need
// that count and check_window. Ends the run (status 2) as parse_options does.
simulate_options fit_to_panel(simulate_options options, int panel_snp_count);

// The 0-based panel SNP of window marker j (1-based) for a window whose
// marker 1 is panel SNP `first_snp` (0-based).
int window_snp(const simulate_options& options, int first_snp, int j);

// The options in effect, as a command line that regenerates the same files
// (without --out and --panel, which depend on the machine).
std::string command_line(const simulate_options& options);

std::string usage_text();

// A fault in the options: one line naming it, status 2.
[[noreturn]] void usage_fault(const std::string& what);

}  // namespace hapshare::simulate
