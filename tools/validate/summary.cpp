/*
 * Reads groups of simulated datasets and writes their calibration and power tables in markdown.
 * read_group lists the dataset directories, reads each one and has check_group confirm that they
 * belong together; null_table and power_tables then work on the finished groups. Both tables take
 * their columns or rows from pvalue_kinds, whose order power_tables relies on. The text helpers,
 * dataset_directories and check_group also serve the scan power report.
 */
#include "validate/summary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "driver/parameters_writer.h"
#include "numeric/run_stop.h"
#include "simulate/families.h"
#include "simulate/options.h"
#include "validate/binomial.h"

namespace hapshare::validate {

// The pattern must take exactly one double. Text beyond 63 characters is cut off by snprintf, not
// written past the buffer.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// The dash for n = 0 comes before the division and is what an empty r² class shows. For 5 of 100
// the text is "0.050 (0.016–0.113)".
std::string rate_text(int x, int n) {
    if (n == 0) return "–";
    const interval ci = clopper_pearson(x, n);
    return format("%.3f", static_cast<double>(x) / n) + " (" + format("%.3f", ci.lower) + "–" +
           format("%.3f", ci.upper) + ")";
}

// Adds the cell and its closing bar but no opening one, so the row must already end in "|".
void add_cell(std::string& row, const std::string& cell) {
    row += ' ';
    row += cell;
    row += " |";
}

// A plus is put before positive effects so that the two directions stand apart; zero gets no sign
// here.
std::string effect_text(double effect) {
    std::string text = effect > 0 ? "+" : "";
    text += shortest_real_text(effect);
    return text;
}

namespace {

namespace fs = std::filesystem;

using pick = std::function<double(const dataset_result&)>;

struct pvalue_kind {
    std::string name;
    pick value;
};

// A p-value equal to alpha counts.
int count_at_most(const std::vector<const dataset_result*>& datasets, const pick& value, double alpha) {
    int count = 0;
    for (const dataset_result* d : datasets) count += value(*d) <= alpha;
    return count;
}

// The pointers lead into the group, which must outlive them and keep its datasets unchanged. In
// this form a whole group and an r² class can go through the same count_at_most.
std::vector<const dataset_result*> all_of(const dataset_group& group) {
    std::vector<const dataset_result*> all;
    for (const dataset_result& d : group.datasets) all.push_back(&d);
    return all;
}

// QFAM's SNP count, when every dataset has the same (it names the correction).
std::string qfam_factor(const std::vector<dataset_group>& groups) {
    int markers = -1;
    for (const dataset_group& g : groups)
        for (const dataset_result& d : g.datasets) {
            if (!d.has_qfam) continue;
            // One differing count is enough to give up on a number, as the name of the correction
            // would be wrong for some datasets.
            if (markers >= 0 && d.qfam.markers != markers) return "M";
            markers = d.qfam.markers;
        }
    return markers < 0 ? "M" : std::to_string(markers);
}

// The order and the names are relied on: power_tables takes index 2 as the two-sided p-value and
// index 3 as QFAM, reads a size of 4 as QFAM being there, and knows hapshare's own kinds by the
// start of their names. A new kind has to keep to that or change those places as well.
std::vector<pvalue_kind> pvalue_kinds(const std::vector<dataset_group>& groups) {
    std::vector<pvalue_kind> kinds = {
        {"hapshare upper", [](const dataset_result& d) { return d.hapshare.upper; }},
        {"hapshare lower", [](const dataset_result& d) { return d.hapshare.lower; }},
        {"hapshare two-sided", [](const dataset_result& d) { return d.hapshare.two_sided; }},
    };
    // One group with QFAM's tables is enough to add the kind for all groups; power_tables then
    // puts a dash where a group has none.
    if (std::any_of(groups.begin(), groups.end(), [](const dataset_group& g) { return g.has_qfam; }))
        kinds.push_back({"PLINK QFAM, min(1, " + qfam_factor(groups) + " × smallest EMP1)",
                         [](const dataset_result& d) { return qfam_region_pvalue(d.qfam); }});
    return kinds;
}

// Reads hapshare's results, QFAM's if the file is there, and the effect from the recorded command.
// `panel` may be null, in which case no r² is worked out.
dataset_result read_dataset(const fs::path& dir, bool power, const simulate::haplotype_panel* panel) {
    dataset_result d;
    d.dir = dir.string();
    d.hapshare = read_results_table((dir / "results.pvalues.tsv").string());
    if (fs::exists(dir / "qfam.qfam.within.perm")) {
        d.has_qfam = true;
        d.qfam = read_qfam_table((dir / "qfam.qfam.within.perm").string());
    }
    const fs::path info = dir / "run-info.txt";
    // A dataset without an effect may lack run-info.txt and is returned as read so far; a power
    // dataset can't, as its effect would be unknown.
    if (!fs::exists(info)) {
        if (power) stop_run(info.string() + " is missing: a power dataset's effect is read from it\n", 1);
        return d;
    }
    std::vector<std::string> words = read_recorded_command(info.string());
    words.insert(words.end(), {"--out", d.dir});
    const simulate::simulate_options o = simulate::parse_options(words);
    d.effect = o.effect;
    if (power && panel != nullptr && o.effect_marker > 0 && o.start_snp > 0) {
        const int first = o.start_snp - 1, effect_snp = simulate::window_snp(o, first, o.effect_marker);
        // Tests the window's last marker, not just the effect SNP, because best_written_proxy goes
        // on to look at the window's written markers in the panel.
        if (simulate::window_snp(o, first, o.marker_count) >= static_cast<int>(panel->snps.size()))
            stop_run(info.string() + ": the window runs past the panel's " + std::to_string(panel->snps.size()) +
                         " SNPs; name the panel the data came from with --panel\n",
                     1);
        d.proxy_r_squared =
            simulate::best_written_proxy(*panel, effect_snp, simulate::written_marker_snps(o, first)).r_squared;
        d.effect_snp = effect_snp;
    }
    return d;
}

// "B at +0.4, C at -0.4 (exact McNemar p = P)" over the datasets whose
// directory names match in both groups; empty when they do not all match.
std::string paired_text(const dataset_group& a, const dataset_group& b, const pick& value) {
    constexpr double alpha = 0.05;
    if (a.datasets.size() != b.datasets.size()) return "";
    std::map<std::string, const dataset_result*> by_name;
    // Matching goes through the directory name, so the order of the two groups does not matter.
    // Equal sizes together with every name of `a` found in `b` make the match one to one, since
    // names within a directory are unique.
    for (const dataset_result& d : b.datasets) by_name[fs::path(d.dir).filename().string()] = &d;
    int only_a = 0, only_b = 0;
    for (const dataset_result& d : a.datasets) {
        const auto it = by_name.find(fs::path(d.dir).filename().string());
        if (it == by_name.end()) return "";
        const bool in_a = value(d) <= alpha, in_b = value(*it->second) <= alpha;
        // Datasets significant in both directions or in neither are left out of both counts; the
        // McNemar test uses the disagreements alone.
        only_a += in_a && !in_b;
        only_b += in_b && !in_a;
    }
    const double p = mcnemar_exact(only_a, only_b);
    return std::to_string(only_a) + " at " + effect_text(a.effect) + ", " + std::to_string(only_b) + " at " +
           effect_text(b.effect) + " (exact McNemar p = " + format("%.3f", p) + ")";
}

}  // namespace

// The label "null" does two things: it lets datasets go without run-info.txt, and it makes
// check_group refuse an effect. Any other label is a power group. The first dataset's effect and
// QFAM flag are taken for the group after check_group has found them the same throughout.
dataset_group read_group(const std::string& label, const std::string& dir, const simulate::haplotype_panel* panel) {
    const bool power = label != "null";
    dataset_group group;
    group.label = label;
    group.dir = dir;
    for (const fs::path& sub : dataset_directories(dir)) group.datasets.push_back(read_dataset(sub, power, panel));
    std::vector<group_member> members;
    for (const dataset_result& d : group.datasets) members.push_back({d.dir, d.effect, d.has_qfam});
    check_group(dir, members, !power);
    group.effect = group.datasets.front().effect;
    group.has_qfam = group.datasets.front().has_qfam;
    return group;
}

// Returns at least one path, sorted, or ends the run. Callers depend on both: they use front()
// unchecked, and paired_cell in the scan power report matches datasets by their place in this
// order. Plain files are ignored.
std::vector<fs::path> dataset_directories(const std::string& dir) {
    std::error_code error;
    std::vector<fs::path> subdirs;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (it->is_directory()) subdirs.push_back(it->path());
    // Checked before the list is tested for being empty, so that an unreadable directory is not
    // reported as one without datasets.
    if (error) stop_run("can't read the directory " + dir + ": " + error.message() + "\n", 1);
    if (subdirs.empty()) stop_run(dir + " holds no dataset directories\n", 1);
    std::sort(subdirs.begin(), subdirs.end());
    return subdirs;
}

// Needs at least one member. Effects are compared exactly, without a tolerance.
void check_group(const std::string& dir, const std::vector<group_member>& members, bool null_group) {
    const group_member& first = members.front();
    for (const group_member& d : members) {
        if (d.effect != first.effect)
            stop_run(dir + " mixes effects: " + first.dir + " has " + shortest_real_text(first.effect) + ", " + d.dir +
                         " has " + shortest_real_text(d.effect) + "\n",
                     1);
        // The message names the dataset that lacks the file: if this one has it, the first is the
        // one without.
        if (d.has_qfam != first.has_qfam)
            stop_run(dir + ": " + (d.has_qfam ? first.dir : d.dir) +
                         " has no qfam.qfam.within.perm, while others in the group have one\n",
                     1);
    }
    // Looking at the first member is enough here, as the loop has already ended the run for any
    // effect that differs from it.
    if (null_group && first.effect != 0)
        stop_run(
            dir + ": a null dataset has an effect (" + shortest_real_text(first.effect) + " in " + first.dir + ")\n",
            1);
}

// The column titles carry the range of counts to expect, and the yes or no beside each rate says
// whether the count falls in it, ends included.
std::string null_table(const dataset_group& null_group) {
    const int n = static_cast<int>(null_group.datasets.size());
    const std::vector<const dataset_result*> all = all_of(null_group);
    const count_range at_05 = central_range(n, 0.05), at_01 = central_range(n, 0.01);
    const auto range_text = [](const count_range& r) { return std::to_string(r.low) + "–" + std::to_string(r.high); };
    std::string t = "Calibration: " + std::to_string(n) +
                    " datasets without an effect. Rates of p ≤ α for the overall p-values, exact (Clopper–Pearson) "
                    "95% intervals, and whether the count lies in the central 95% range of Binomial(" +
                    std::to_string(n) + ", α).\n\n";
    t += "| overall p-value | p ≤ 0.05 | rate (95% CI) | in " + range_text(at_05) +
         "? | p ≤ 0.01 | rate (95% CI) | in " + range_text(at_01) + "? |\n";
    t += "|---|---|---|---|---|---|---|\n";
    // The braces copy the group into a temporary vector. That is fine because the kinds capture
    // nothing from it, and `all` points to null_group itself.
    for (const pvalue_kind& kind : pvalue_kinds({null_group})) {
        const int x05 = count_at_most(all, kind.value, 0.05), x01 = count_at_most(all, kind.value, 0.01);
        const auto inside = [](int x, const count_range& r) { return x >= r.low && x <= r.high ? "yes" : "no"; };
        t += "| " + kind.name + " | " + std::to_string(x05) + " | " + rate_text(x05, n) + " | " + inside(x05, at_05) +
             " | " + std::to_string(x01) + " | " + rate_text(x01, n) + " | " + inside(x01, at_01) + " |\n";
    }
    return t;
}

// Writes three parts: power by group, the two directions of an effect side by side, and power by
// r² class. The cuts are expected in ascending order, since a class whose lower bound is above its
// upper one takes no dataset.
std::string power_tables(const std::vector<dataset_group>& groups, const std::vector<double>& r_squared_cuts) {
    constexpr double alpha = 0.05;
    const std::vector<pvalue_kind> kinds = pvalue_kinds(groups);
    const bool qfam = kinds.size() == 4;
    std::string t =
        "Power at α = 0.05: the share of datasets whose overall p-value is at most 0.05, with exact 95% intervals.\n\n";
    t += "| scenario | effect per ALT allele | datasets |";
    for (const pvalue_kind& kind : kinds) add_cell(t, kind.name);
    t += "\n|---|---|---|";
    for (std::size_t k = 0; k < kinds.size(); ++k) t += "---|";
    t += "\n";
    for (const dataset_group& g : groups) {
        const std::vector<const dataset_result*> all = all_of(g);
        const int n = static_cast<int>(all.size());
        t += "| " + g.label + " | " + effect_text(g.effect) + " | " + std::to_string(n) + " |";
        // A kind whose name does not start with "hapshare" is QFAM, and a group without its tables
        // gets a dash in place of a rate.
        for (const pvalue_kind& kind : kinds)
            add_cell(t, g.has_qfam || kind.name.rfind("hapshare", 0) == 0
                            ? rate_text(count_at_most(all, kind.value, alpha), n)
                            : "–");
        t += "\n";
    }

    // The same scenario in both directions: the two-sided power should not care.
    std::map<std::string, std::vector<const dataset_group*>> by_label;
    // Keeps the labels in the order given, where the map alone would sort them.
    std::vector<std::string> label_order;
    for (const dataset_group& g : groups) {
        if (by_label[g.label].empty()) label_order.push_back(g.label);
        by_label[g.label].push_back(&g);
    }
    std::string directions;
    const pick two_sided = kinds[2].value;
    for (const std::string& label : label_order) {
        const std::vector<const dataset_group*>& pair = by_label[label];
        // Takes labels with exactly two groups and opposite effects. Zero is ruled out on its own,
        // because 0 equals -0 and would pass as a pair.
        if (pair.size() != 2 || pair[0]->effect != -pair[1]->effect || pair[0]->effect == 0) continue;
        int x[2], n[2];
        interval ci[2];
        for (int k = 0; k < 2; ++k) {
            n[k] = static_cast<int>(pair[k]->datasets.size());
            x[k] = count_at_most(all_of(*pair[k]), two_sided, alpha);
            ci[k] = clopper_pearson(x[k], n[k]);
        }
        // Two intervals overlap when each starts no later than the other ends: 0.60–0.78 and
        // 0.75–0.90 do, since 0.60 ≤ 0.90 and 0.75 ≤ 0.78.
        const bool overlap = ci[0].lower <= ci[1].upper && ci[1].lower <= ci[0].upper;
        directions += "- " + label + ": hapshare two-sided power " + rate_text(x[0], n[0]) + " at " +
                      effect_text(pair[0]->effect) + ", " + rate_text(x[1], n[1]) + " at " +
                      effect_text(pair[1]->effect) + ": the intervals " + (overlap ? "overlap" : "do not overlap") +
                      ".";
        // Datasets of the same name share their seed: the same windows,
        // founders and noise, only the effect's sign differs.
        const std::string hapshare_pairs = paired_text(*pair[0], *pair[1], two_sided);
        // An empty text means that the directory names do not match, so the whole sentence on
        // pairs is left out, QFAM's part included.
        if (!hapshare_pairs.empty()) {
            directions += " Paired by seed, datasets significant in one direction only: " + hapshare_pairs;
            if (qfam && pair[0]->has_qfam && pair[1]->has_qfam)
                directions += "; PLINK QFAM " + paired_text(*pair[0], *pair[1], kinds[3].value);
            directions += ".";
        }
        directions += "\n";
    }
    if (!directions.empty()) t += "\nDirection of the effect:\n\n" + directions;

    // Classes [cut k-1, cut k), open at both ends. Windows recur across seeds,
    // so each class also counts its distinct effect SNPs.
    std::vector<double> bounds = {-1};
    // The outer bounds -1 and 2 lie beyond any r², which leaves the first and last class open.
    // Cuts of 0.5 and 0.8 give the bounds -1, 0.5, 0.8, 2 and so three classes.
    bounds.insert(bounds.end(), r_squared_cuts.begin(), r_squared_cuts.end());
    bounds.push_back(2);
    // Hides the two outer bounds: with cuts 0.5 and 0.8 the names are "< 0.5", "0.5 to < 0.8" and
    // "≥ 0.8". The last class is the one whose upper bound is the final entry, hence k + 2.
    const auto class_name = [&](std::size_t k) {
        if (k == 0) return "< " + shortest_real_text(bounds[1]);
        if (k + 2 == bounds.size()) return "≥ " + shortest_real_text(bounds[k]);
        return shortest_real_text(bounds[k]) + " to < " + shortest_real_text(bounds[k + 1]);
    };
    t += "\nPower at α = 0.05 by the effect SNP's largest r² (in the panel) with a typed marker other than itself; "
         "datasets (distinct effect SNPs).\n\n";
    t += std::string("| scenario | effect per ALT allele | largest r² | datasets | hapshare two-sided |") +
         (qfam ? " PLINK QFAM |" : "") + "\n|---|---|---|---|---|" + (qfam ? "---|" : "") + "\n";
    for (const dataset_group& g : groups)
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
            std::vector<const dataset_result*> part;
            // A set, so an effect SNP that recurs in several datasets is counted once. Many
            // datasets on few SNPs say less about the class than their number suggests.
            std::set<int> snps;
            // The test for a negative r² is needed beside the class bounds, as the first class
            // starts at -1 and would otherwise take in datasets marked by a negative value. Such
            // datasets appear in no class. A value equal to a cut goes to the class above it.
            for (const dataset_result& d : g.datasets)
                if (d.proxy_r_squared >= 0 && d.proxy_r_squared >= bounds[k] && d.proxy_r_squared < bounds[k + 1]) {
                    part.push_back(&d);
                    snps.insert(d.effect_snp);
                }
            const int n = static_cast<int>(part.size());
            t += "| " + g.label + " | " + effect_text(g.effect) + " | " + class_name(k) + " | " + std::to_string(n) +
                 " (" + std::to_string(snps.size()) + ") |";
            // An empty class keeps its row, with 0 datasets and a dash from rate_text.
            add_cell(t, rate_text(count_at_most(part, two_sided, alpha), n));
            if (qfam) add_cell(t, g.has_qfam ? rate_text(count_at_most(part, kinds[3].value, alpha), n) : "–");
            t += "\n";
        }
    return t;
}

}  // namespace hapshare::validate
