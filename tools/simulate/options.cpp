/*
 * Turns the command line into one simulate_options value, checks it, and can write it back as
 * text. parse_options looks each word up in a static table whose rows store the values, and
 * usage_text prints the same table, so the help follows the options accepted. Checking has two
 * stages: check_combination after parsing, then fit_to_panel once the panel's SNP count is known,
 * which resolves --markers all and repeats the combination checks with the real count. Faults
 * found on the way go through usage_fault, which ends the run. The simulation should be given the
 * options that fit_to_panel returns.
 */
#include "simulate/options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "driver/parameters_writer.h"
#include "numeric/run_stop.h"

#ifndef HAPSHARE_INSTALLED_DATA
#error "the build defines HAPSHARE_INSTALLED_DATA, where the bundled data are installed under the prefix"
#endif
#ifndef HAPSHARE_SIMULATE_DATA
#error "the build defines HAPSHARE_SIMULATE_DATA, the directory of the bundled panels"
#endif

namespace hapshare::simulate {

namespace {

// Status of a run stopped by a wrong option, distinct from the 1 that main returns when memory
// runs out.
constexpr int usage_status = 2;

// The whole word must be used up, so "12x", " 12" and "+12" are refused, as is a number too large
// for an int. Negative numbers pass here and are left to the caller's range check.
int int_value(const std::string& option, const std::string& word) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size())
        usage_fault(option + " takes an integer, found \"" + word + "\"");
    return value;
}

// The empty word needs its own test, because strtod then stops at the start, which is also the
// end. The finiteness test refuses "nan" and "inf" as well as overflow such as 1e999.
double real_value(const std::string& option, const std::string& word) {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value))
        usage_fault(option + " takes a finite number, found \"" + word + "\"");
    return value;
}

// Returns the value so that a table row can parse, check and store in one expression.
int at_least(const std::string& option, int value, int minimum) {
    if (value < minimum)
        usage_fault(option + " must be at least " + std::to_string(minimum) + ", found " + std::to_string(value));
    return value;
}

// Both ends are allowed. A NaN would slip past the two comparisons, so the value should come from
// real_value, which refuses it.
double share(const std::string& option, double value) {
    if (value < 0 || value > 1) usage_fault(option + " must lie between 0 and 1, found " + shortest_real_text(value));
    return value;
}

// "A" or "A..B".
void children_range(const std::string& word, simulate_options& o) {
    // "2..5" splits into 2 and 5. Without dots, find gives npos, substr takes the whole word and
    // both limits become that number; "2.." leaves an empty second part, which int_value refuses.
    const std::size_t dots = word.find("..");
    o.min_children = at_least("--children", int_value("--children", word.substr(0, dots)), 1);
    o.max_children = dots == std::string::npos
                         ? o.min_children
                         : at_least("--children", int_value("--children", word.substr(dots + 2)), 1);
    // simulate_families draws from a range of max - min + 1, which has to be positive.
    if (o.max_children < o.min_children)
        usage_fault("--children " + word + ": the largest number comes before the smallest");
}

// A name that the parameters file can hold and that no other output takes.
std::string file_name(const std::string& option, const std::string& word) {
    if (word.empty() || word.find_first_of(" \t\r\n/") != std::string::npos)
        usage_fault(option + " takes a plain file name without blanks or '/', found \"" + word + "\"");
    if (word.size() > 99) usage_fault(option + " takes a name of at most 99 characters");
    // The comparison is of text, since `word` is a std::string, and it is exact, so a name that
    // differs in case passes.
    for (const char* taken : {"parameters", "plink.ped", "plink.map", "run-info.txt", "mergerare.txt"})
        if (word == taken) usage_fault(option + " cannot be " + word + ", which the run writes or reads itself");
    return word;
}

// One row of the option table. `name` includes the dashes and is matched exactly. `value` is the
// placeholder shown in the help, and its being nullptr also tells parse_options not to take a
// further word. `apply` gets the name so that its faults can quote it; for a switch the word is
// empty.
struct option_entry {
    const char* name;
    const char* value;  // nullptr for a switch
    const char* help;
    std::function<void(simulate_options&, const std::string& name, const std::string& word)> apply;
};

// Built on the first call and kept until the program ends, so the entry pointer held by
// parse_options stays valid. The order of the rows is the order in the help. A new option that
// changes the written files also needs a line in command_line.
const std::vector<option_entry>& option_table() {
    using o_t = simulate_options;
    static const std::vector<option_entry> table = {
        {"--out", "DIR", "directory to write (created if missing; required)",
         [](o_t& o, const std::string&, const std::string& w) { o.out_dir = w; }},
        {"--seed", "N", "seed of every random choice (default 1)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Read straight into o.seed, so the range allowed is that of the field's own type and
             // not that of int, as int_value would make it.
             const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), o.seed);
             if (w.empty() || error != std::errc() || end != w.data() + w.size())
                 usage_fault(n + " takes a non-negative integer, found \"" + w + "\"");
         }},
        {"--families", "N", "number of families (default 100)",
         [](o_t& o, const std::string& n, const std::string& w) { o.family_count = at_least(n, int_value(n, w), 1); }},
        {"--children", "A..B", "children per family, drawn uniformly from A..B, or exactly A (default 2..3)",
         [](o_t& o, const std::string&, const std::string& w) { children_range(w, o); }},
        {"--markers", "M|all",
         "number of markers: consecutive panel SNPs, or every K-th with --snp-step K; all takes every one from "
         "--start (or SNP 1) to the panel's end (default 12)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Under all, marker_count keeps its earlier value until fit_to_panel replaces it, so
             // it must not be relied on while all_markers is set. A later --markers with a number
             // clears the flag again.
             o.all_markers = w == "all";
             if (!o.all_markers) o.marker_count = at_least(n, int_value(n, w), 1);
         }},
        {"--start", "I", "panel SNP (1-based) of marker 1; 0 lets the seed choose (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) { o.start_snp = at_least(n, int_value(n, w), 0); }},
        {"--snp-step", "K",
         "take every K-th panel SNP from the start as the markers, so that they spread over a longer stretch "
         "of the panel (default 1: consecutive SNPs)",
         [](o_t& o, const std::string& n, const std::string& w) { o.snp_step = at_least(n, int_value(n, w), 1); }},
        {"--founders", "haplotypes|people",
         "a founder gets two panel haplotypes drawn independently, or a panel person's two (default haplotypes)",
         [](o_t& o, const std::string& n, const std::string& w) {
             if (w == "haplotypes")
                 o.founders = founder_draw::haplotypes;
             else if (w == "people")
                 o.founders = founder_draw::people;
             else
                 usage_fault(n + " takes haplotypes or people, found \"" + w + "\"");
         }},
        {"--recombination", "P|map",
         "chance of a crossover between adjacent markers in each meiosis; map places crossovers along the "
         "panel's cM positions by Haldane's model, a Poisson process of one crossover per Morgan (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Both fields are set each time, so that when the option is repeated the last one
             // wins and no chance lingers beside the map.
             o.recombination_map = w == "map";
             o.recombination = o.recombination_map ? 0 : share(n, real_value(n, w));
         }},
        {"--missing", "R", "share of genotypes with both alleles untyped (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) { o.missing_rate = share(n, real_value(n, w)); }},
        {"--half-missing", "R", "share of genotypes with one allele untyped (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) { o.half_rate = share(n, real_value(n, w)); }},
        {"--effect-marker", "J|random",
         "marker (1..M) whose ALT allele count shifts the trait; 0 for none; random lets the seed choose it "
         "among markers 1..M (2..M-1 with --hide-effect-marker) that meet --effect-min-frequency (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Under random the marker number stays 0 until simulate_families picks one. Code that
             // asks whether there is an effect marker must therefore test both fields, as
             // check_combination does.
             o.effect_marker_random = w == "random";
             o.effect_marker = o.effect_marker_random ? 0 : at_least(n, int_value(n, w), 0);
         }},
        {"--effect", "B", "trait shift per ALT allele at the effect marker (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) { o.effect = real_value(n, w); }},
        {"--hide-effect-marker", nullptr,
         "simulate the effect marker (founders, transmission, trait) but leave it out of every written file, so "
         "that --markers M writes M - 1 markers and, for 1 < J < M, the causal SNP lies between two of them "
         "(default off)",
         [](o_t& o, const std::string&, const std::string&) { o.hide_effect_marker = true; }},
        {"--effect-min-frequency", "F",
         "when the seed chooses the start, choose only among windows whose effect SNP has a panel ALT frequency "
         "within [F, 1 - F]; with --start, that SNP's frequency must lie there (0 to 0.5; default 0: any window)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Beyond 0.5 the range [F, 1 - F] turns inside out, 0.6 giving [0.6, 0.4], and no SNP
             // could meet it.
             o.effect_min_frequency = real_value(n, w);
             if (o.effect_min_frequency < 0 || o.effect_min_frequency > 0.5)
                 usage_fault(n + " must lie between 0 and 0.5, found " + w);
         }},
        {"--trait-mean", "MU", "trait mean without effect (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) { o.trait_mean = real_value(n, w); }},
        {"--noise-sd", "SD", "standard deviation of the trait's normal noise (default 1)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Zero is allowed and makes the trait exactly the mean plus the effect of the ALT
             // alleles.
             o.noise_sd = real_value(n, w);
             if (o.noise_sd < 0) usage_fault(n + " must not be negative, found " + w);
         }},
        {"--analysis-mode", "N", "parameters line 3: 2 runs the association test (default 2)",
         [](o_t& o, const std::string& n, const std::string& w) { o.analysis_mode = int_value(n, w); }},
        {"--trait-mode", "N", "parameters line 7: 0 centres the traits, other values keep them (default 0)",
         [](o_t& o, const std::string& n, const std::string& w) { o.trait_mode = int_value(n, w); }},
        {"--replicates", "N", "permutation replicates (default 1000)",
         [](o_t& o, const std::string& n, const std::string& w) {
             o.replicate_count = at_least(n, int_value(n, w), 1);
         }},
        {"--segment-length", "N", "markers per reconstruction segment (default 4)",
         [](o_t& o, const std::string& n, const std::string& w) {
             o.segment_length = at_least(n, int_value(n, w), 1);
         }},
        {"--merge", nullptr, "switch rare-haplotype merging on (default off)",
         [](o_t& o, const std::string&, const std::string&) { o.merge = true; }},
        {"--rare-cutoff", "C", "frequency below which a haplotype is rare, for merging (default 0.05)",
         [](o_t& o, const std::string& n, const std::string& w) { o.rare_cutoff = share(n, real_value(n, w)); }},
        {"--data-file", "NAME", "name of the pedigree file (default families.txt)",
         [](o_t& o, const std::string& n, const std::string& w) { o.data_file = file_name(n, w); }},
        {"--output-file", "NAME", "name of hapshare's output file (default results.txt)",
         [](o_t& o, const std::string& n, const std::string& w) { o.output_file = file_name(n, w); }},
        {"--chromosome", "NAME", "chromosome written in plink.map (default 20, the bundled panel's)",
         [](o_t& o, const std::string& n, const std::string& w) {
             // Blanks separate the columns of plink.map, so a name with a blank in it would shift
             // the columns after it.
             if (w.empty() || w.find_first_of(" \t\r\n") != std::string::npos)
                 usage_fault(n + " takes one word, found \"" + w + "\"");
             o.chromosome = w;
         }},
        {"--panel", "FILE", "phased panel to draw founders from (default: the bundled copy of chromosome 20)",
         [](o_t& o, const std::string&, const std::string& w) {
             // The empty bundled name keeps command_line from writing --bundled-panel for a panel
             // that was given as a file.
             o.panel = w;
             o.bundled_panel.clear();
         }},
        {"--bundled-panel", "NAME",
         "draw founders from a bundled panel: chr20 (299 SNPs over 120 kb of chromosome 20) or chr20-3mb (6,722 "
         "SNPs over 3 Mb of it, for scans of many windows) (default chr20)",
         [](o_t& o, const std::string& n, const std::string& w) {
             o.panel = bundled_panel_path(w);
             if (o.panel.empty()) usage_fault(n + " takes chr20 or chr20-3mb, found \"" + w + "\"");
             o.bundled_panel = w;
         }},
        {"--help", nullptr, "print this text and stop",
         [](o_t& o, const std::string&, const std::string&) { o.help = true; }},
        {"--version", nullptr, "print the version and stop",
         [](o_t& o, const std::string&, const std::string&) { o.version = true; }},
    };
    return table;
}

// The checks of one option against another; those that need the marker
// count wait, under --markers all, until fit_to_panel has it.
void check_combination(const simulate_options& o) {
    // Required here and not in the table, since an option that was left out has no row applied
    // that could notice it.
    if (o.out_dir.empty()) usage_fault("--out DIR is required");
    // drop_alleles lays the two shares end to end on one draw between 0 and 1: 0.7 and 0.5 would
    // leave only 0.3 for half-typed genotypes.
    if (o.missing_rate + o.half_rate > 1) usage_fault("--missing and --half-missing add up to more than 1");
    const bool effect = o.effect_marker > 0 || o.effect_marker_random;
    if (!o.all_markers && o.effect_marker > o.marker_count)
        usage_fault("--effect-marker " + std::to_string(o.effect_marker) + " lies beyond the " +
                  std::to_string(o.marker_count) + " markers");
    if (o.effect != 0 && !effect) usage_fault("--effect needs --effect-marker");
    if (o.hide_effect_marker && !effect) usage_fault("--hide-effect-marker needs --effect-marker");
    if (!o.all_markers && o.hide_effect_marker && o.marker_count < 2)
        usage_fault("--hide-effect-marker needs at least 2 markers, so that one is written");
    // A random hidden marker is drawn from 2..M-1, which is empty for M = 2. A fixed hidden marker
    // may stand at the edge, so for it 2 markers are enough.
    if (!o.all_markers && o.hide_effect_marker && o.effect_marker_random && o.marker_count < 3)
        usage_fault("--effect-marker random with --hide-effect-marker needs at least 3 markers, so that the effect "
                    "lies between two written ones");
    if (o.effect_min_frequency > 0 && !effect) usage_fault("--effect-min-frequency needs --effect-marker");
    // Compared here because the two options can come in either order, and either may still be at
    // its default.
    if (o.data_file == o.output_file) usage_fault("--data-file and --output-file name the same file");
    // The product below needs the final marker count. It takes the largest family, children plus
    // two parents, and is widened to long long before multiplying: 100 families of up to 3
    // children at 12 markers make 100 * 5 * 12 = 6000 genotypes.
    if (o.all_markers) return;
    // Person lines and genotypes are counted in 32-bit integers, here and in hapshare.
    if (static_cast<long long>(o.family_count) * (o.max_children + 2) * o.marker_count > INT_MAX)
        usage_fault("--families " + std::to_string(o.family_count) + " of up to " + std::to_string(o.max_children) +
                  " children at " + std::to_string(o.marker_count) + " markers make more than " +
                  std::to_string(INT_MAX) + " genotypes");
}

}  // namespace

namespace {

// Installed programs find the data installed beside them, PREFIX/bin and
// PREFIX/share/hapshare; a program run from the build tree, the source copy.
std::string bundled_data_directory() {
    namespace fs = std::filesystem;
    // The calls that take an error code report failure through it and do not throw. Where
    // /proc/self/exe cannot be read, as on systems other than Linux, the source copy is used.
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Two steps up from the program: PREFIX/bin/hapshare-simulate gives PREFIX, to which the
        // installed data directory is added.
        const fs::path installed = program.parent_path().parent_path() / HAPSHARE_INSTALLED_DATA;
        // This one file stands for the whole directory, even when chr20-3mb is wanted, so the
        // bundled panels have to be installed together.
        if (fs::is_regular_file(installed / "panel_chr20.txt", error)) return installed.string();
    }
    return HAPSHARE_SIMULATE_DATA;
}

}  // namespace

std::string default_panel_path() { return bundled_panel_path(default_panel_name); }

// An unknown name gives an empty string, which the --bundled-panel row turns into a fault. Whether
// the panel file can be read shows later, when it is opened.
std::string bundled_panel_path(const std::string& name) {
    if (name == "chr20") return bundled_data_directory() + "/panel_chr20.txt";
    if (name == "chr20-3mb") return bundled_data_directory() + "/panel_chr20_3mb.txt";
    return "";
}

// Callers count on this not returning: int_value would hand back an unusable number, and
// parse_options would go on to follow a null entry.
void usage_fault(const std::string& what) { stop_run("hapshare-simulate: " + what + " (see --help)\n", usage_status); }

// Takes the words after the program name. Values are stored as they come, so a repeated option
// overrides the earlier one, and checks across options wait until all words are read.
simulate_options parse_options(const std::vector<std::string>& words) {
    simulate_options o;
    // Remembered apart from `o`, because each of the two options overwrites what the other stored
    // and `o` alone could not show that both were given.
    bool panel_file = false, bundled_panel = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string name = words[i], value;
        const std::size_t equals = name.find('=');
        // Only the first '=' splits, so --out=a=b gives the value "a=b". A word without leading
        // dashes is left whole and then fails the lookup.
        const bool inline_value = name.rfind("--", 0) == 0 && equals != std::string::npos;
        if (inline_value) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const option_entry* entry = nullptr;
        for (const option_entry& candidate : option_table())
            if (name == candidate.name) entry = &candidate;
        // Quotes the word as typed, with any =value, which works because i has not yet moved on to
        // a value.
        if (entry == nullptr) usage_fault("unknown option \"" + words[i] + "\"");
        if (entry->value == nullptr) {
            // Refuses forms such as --merge=0, which would otherwise switch merging on.
            if (inline_value) usage_fault(name + " takes no value");
        } else if (!inline_value) {
            if (i + 1 == words.size()) usage_fault(name + " needs a value: " + entry->value);
            // The next word is taken whatever it looks like, so a negative number as in --effect
            // -0.5 needs no special form. Moving i keeps it from being read as an option.
            value = words[++i];
        }
        entry->apply(o, name, value);
        panel_file = panel_file || name == "--panel";
        bundled_panel = bundled_panel || name == "--bundled-panel";
    }
    if (panel_file && bundled_panel) usage_fault("--panel and --bundled-panel both choose the panel; give one");
    // Someone asking for help or the version need not give --out. Single values have still been
    // checked by their rows.
    if (!o.help && !o.version) check_combination(o);
    return o;
}

// 12 markers at step 5 span 11 * 5 + 1 = 56 panel SNPs, so in a panel of 299 the last start that
// fits is 244, since 243 + 56 = 299. The span is a long long because count times step can pass the
// range of int. A start of 0 leaves the choice to the seed, so then only the length is checked.
void check_window(const simulate_options& o, int panel_snp_count) {
    // The panel SNPs the window spans, from its first marker to its last.
    const long long span = static_cast<long long>(o.marker_count - 1) * o.snp_step + 1;
    const std::string step = o.snp_step == 1 ? "" : " at --snp-step " + std::to_string(o.snp_step);
    if (span > panel_snp_count)
        usage_fault("--markers " + std::to_string(o.marker_count) + step +
                    (o.snp_step == 1 ? " exceeds" : " span " + std::to_string(span) + " SNPs, more than") +
                    " the panel's " + std::to_string(panel_snp_count) + " SNPs");
    if (o.start_snp != 0 && o.start_snp - 1 + span > panel_snp_count)
        usage_fault("--start " + std::to_string(o.start_snp) + " with " + std::to_string(o.marker_count) +
                  " markers" + step + " runs past the panel's " + std::to_string(panel_snp_count) + " SNPs");
}

// Works on its own copy of the options and returns it, so the caller's value stays as parsed. With
// a fixed marker count only the window check applies.
simulate_options fit_to_panel(simulate_options o, int panel_snp_count) {
    if (o.all_markers) {
        // Must come before the count is worked out: a start beyond the panel would make the
        // difference below negative.
        if (o.start_snp > panel_snp_count)
            usage_fault("--start " + std::to_string(o.start_snp) + " lies beyond the panel's " +
                        std::to_string(panel_snp_count) + " SNPs");
        // Start 0 normally means that the seed chooses; with all markers wanted it means SNP 1,
        // and storing 1 makes simulate_families take it as given.
        o.start_snp = std::max(o.start_snp, 1);
        // Division rounds down to the markers that fit: 299 SNPs from start 1 at step 10 give 298
        // / 10 + 1 = 30 markers, the last on SNP 291.
        o.marker_count = (panel_snp_count - o.start_snp) / o.snp_step + 1;
        // Cleared before the call below, since check_combination skips its marker-count checks
        // while the flag is set.
        o.all_markers = false;
        check_combination(o);
    }
    check_window(o, panel_snp_count);
    return o;
}

// first_snp is 0-based and j 1-based: from 10 at step 3, marker 4 is SNP 19. The product is taken
// in int, which check_window makes sufficient by holding the span within the panel.
int window_snp(const simulate_options& o, int first_snp, int j) { return first_snp + (j - 1) * o.snp_step; }

// Rebuilt from the stored options and not from the words typed, so defaults are spelled out and
// the order is fixed. After fit_to_panel, --markers all appears as the count it came to. --out is
// left out, so the text does not depend on the directory.
std::string command_line(const simulate_options& o) {
    std::string text = "hapshare-simulate";
    // An empty value marks a switch, which is written as its name alone.
    const auto add = [&text](const std::string& name, const std::string& value) {
        text += " " + name;
        if (!value.empty()) text += " " + value;
    };
    add("--seed", std::to_string(o.seed));
    add("--families", std::to_string(o.family_count));
    add("--children", std::to_string(o.min_children) + ".." + std::to_string(o.max_children));
    add("--markers", std::to_string(o.marker_count));
    add("--start", std::to_string(o.start_snp));
    // The options added for scans are written only when used, as below.
    if (o.snp_step != 1) add("--snp-step", std::to_string(o.snp_step));
    add("--founders", o.founders == founder_draw::people ? "people" : "haplotypes");
    add("--recombination", o.recombination_map ? "map" : shortest_real_text(o.recombination));
    add("--missing", shortest_real_text(o.missing_rate));
    add("--half-missing", shortest_real_text(o.half_rate));
    // A random marker is written as the word, so that repeating the command makes the seed choose
    // again; the marker it chose is kept in the dataset.
    add("--effect-marker", o.effect_marker_random ? "random" : std::to_string(o.effect_marker));
    add("--effect", shortest_real_text(o.effect));
    // Written only when used, so that earlier runs' run-info.txt stays as it was.
    if (o.hide_effect_marker) add("--hide-effect-marker", "");
    if (o.effect_min_frequency > 0) add("--effect-min-frequency", shortest_real_text(o.effect_min_frequency));
    add("--trait-mean", shortest_real_text(o.trait_mean));
    add("--noise-sd", shortest_real_text(o.noise_sd));
    add("--analysis-mode", std::to_string(o.analysis_mode));
    add("--trait-mode", std::to_string(o.trait_mode));
    add("--replicates", std::to_string(o.replicate_count));
    add("--segment-length", std::to_string(o.segment_length));
    if (o.merge) add("--merge", "");
    add("--rare-cutoff", shortest_real_text(o.rare_cutoff));
    add("--data-file", o.data_file);
    add("--output-file", o.output_file);
    add("--chromosome", o.chromosome);
    // Written only for a bundled panel other than the default; a panel given as a file has an
    // empty name here.
    if (!o.bundled_panel.empty() && o.bundled_panel != default_panel_name) add("--bundled-panel", o.bundled_panel);
    return text;
}

std::string usage_text() {
    std::string text =
        "usage: hapshare-simulate --out DIR [options]\n"
        "\n"
        "Writes a ready-to-run hapshare directory: `parameters`, the pedigree file, the same\n"
        "families as a PLINK text fileset (plink.ped, plink.map) and run-info.txt (the options\n"
        "used). Founders carry real haplotypes of a phased panel; the markers are a window of\n"
        "consecutive panel SNPs (or every K-th) at their base-pair positions, two alleles each\n"
        "(0 REF, 1 ALT). Every child gets one haplotype from each parent, with crossovers by\n"
        "--recombination. The same options and seed give the same files, byte for byte, on any\n"
        "machine.\n"
        "\n"
        "options (also written --name=value):\n";
    constexpr std::size_t indent = 26, width = 100;
    for (const option_entry& entry : option_table()) {
        std::string line = std::string("  ") + entry.name;
        if (entry.value != nullptr) line.append(" ").append(entry.value);
        // The two leading blanks count: "  --effect-min-frequency F" is 26 characters long, so it
        // gets a line of its own and its help starts on the next. At 25 characters one blank would
        // still separate the two.
        if (line.size() >= indent) {
            text += line + "\n";
            line.clear();
        }
        line.resize(indent, ' ');
        // The help stands in a column of its own, wrapped between words.
        bool line_empty = true;
        const std::string help = entry.help;
        for (std::size_t from = 0; from < help.size();) {
            // At the last word find gives npos, which min cuts back to the length; `from` then
            // passes the end and the loop stops.
            const std::size_t end = std::min(help.find(' ', from), help.size());
            const std::string word = help.substr(from, end - from);
            // The 1 is the blank before the word, so a line may be exactly 100 characters long.
            // Testing line_empty first lets an overlong word stand on its line instead of leaving
            // a blank one before it.
            if (!line_empty && line.size() + 1 + word.size() > width) {
                text += line + "\n";
                line.assign(indent, ' ');
                line_empty = true;
            }
            if (!line_empty) line += ' ';
            line += word;
            line_empty = false;
            from = end + 1;
        }
        text += line + "\n";
    }
    text +=
        "\n"
        "Untyped alleles are written -1; in plink.ped a half-typed genotype is written 0 0, since\n"
        "PLINK holds no half calls. Parents' traits are written -9 (missing); PLINK sex is 1 for\n"
        "fathers, 2 for mothers and drawn for children.\n";
    return text;
}

}  // namespace hapshare::simulate
