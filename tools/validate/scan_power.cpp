/*
 * Boils directories of simulated datasets down to yes/no tests and writes them up as markdown
 * tables. read_scan_power_group comes first: it reduces every dataset to its scan_call records,
 * the effect SNP's position and QFAM's best result, and ends the run when the datasets do not fit
 * together. scan_power_tables then takes the groups and reaches a scan by its index in `scans`,
 * which works because the scans are sorted by setting and the settings were checked to be equal. A
 * method is a test on one dataset, and the same tests feed the rates, the paired comparisons and
 * the distance table.
 */
#include "validate/scan_power.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "driver/parameters_writer.h"
#include "numeric/run_stop.h"
#include "scan/scan_tables.h"
#include "scan/scan_top.h"
#include "simulate/options.h"
#include "simulate/panel.h"
#include "validate/binomial.h"
#include "validate/dataset_files.h"
#include "validate/summary.h"

namespace hapshare::validate {

namespace {

namespace fs = std::filesystem;

constexpr double alpha = 0.05;

// Reduces one scan's two tables to a scan_call. The run ends when there is no window row, before
// front() is taken, and again when no window ran, since the minima would then still be at their
// starting value of 1.
scan_call read_scan(const fs::path& dir) {
    const scan::scan_tables tables = scan::read_scan_tables(dir.string());
    scan_call c;
    c.windows = static_cast<int>(tables.windows.size());
    if (c.windows == 0) stop_run(tables.windows_path + " holds no window\n", 1);
    const scan::window_row& first = tables.windows.front();
    c.window = first.markers;
    if (c.windows > 1 && tables.windows[1].chromosome == first.chromosome) {
        // The step is found by walking through the first window's markers until the SNP that opens
        // the second window. If window 1 holds A B C D E and window 2 starts at C, then A and B
        // are passed and the step is 2. When window 2 starts beyond window 1's last marker nothing
        // matches and the step stays 0.
        c.step = 0;
        int k = 0;
        for (const scan::marker_row& m : tables.markers)
            if (m.chromosome == first.chromosome && m.window == first.window) {
                if (m.snp == tables.windows[1].first_snp) {
                    c.step = k;
                    break;
                }
                ++k;
            }
    }
    double smallest_own = 1;
    for (const scan::window_row& w : tables.windows) {
        // Windows that did not run count in `windows` but add neither to the minima nor to the
        // factor of the Bonferroni correction.
        if (!w.ran()) continue;
        ++c.ran;
        c.smallest_scan_two_sided = std::min(c.smallest_scan_two_sided, w.p_scan_two_sided);
        smallest_own = std::min(smallest_own, w.p_two_sided);
    }
    if (c.ran == 0) stop_run(tables.windows_path + " holds no window that ran\n", 1);
    // The factor is the number of windows that ran, not the number of rows: 0.004 over 20 such
    // windows gives 0.08, while 0.1 over 20 would give 2 and is cut to 1.
    c.bonferroni = std::min(1.0, smallest_own * c.ran);
    const scan::scan_top top = scan::find_scan_top(tables.windows, tables.markers);
    c.top_first = tables.windows[top.window].first_position;
    c.top_last = tables.windows[top.window].last_position;
    c.top_marker = tables.markers[top.marker].position;
    // Both ends start at the first row and are widened from there, so the result does not depend
    // on the order of the marker rows.
    c.first_position = tables.markers.front().position;
    c.last_position = tables.markers.front().position;
    for (const scan::marker_row& m : tables.markers) {
        c.first_position = std::min(c.first_position, m.position);
        c.last_position = std::max(c.last_position, m.position);
    }
    return c;
}

// Gives "window 20, step 5", or just "window 20" when the step is 0. The text is more than a
// label: settings_text joins these names and the checks compare them, so two scans that differ
// only in other fields count as the same setting.
std::string setting_name(const scan_call& c) {
    return "window " + std::to_string(c.window) + (c.step > 0 ? ", step " + std::to_string(c.step) : "");
}

// The effect and the effect SNP's position, from run-info.txt's command and
// the panel it names (read once per panel).
void read_effect(const fs::path& info, scan_power_dataset& d,
                 std::map<std::string, simulate::haplotype_panel>& panels) {
    if (!fs::exists(info)) stop_run(info.string() + " is missing: the dataset's effect is read from it\n", 1);
    std::vector<std::string> words = read_recorded_command(info.string());
    words.insert(words.end(), {"--out", d.dir});
    const simulate::simulate_options o = simulate::parse_options(words);
    d.effect = o.effect;
    // Without an effect marker or a start SNP the position stays at -1 and no panel is read.
    // read_scan_power_group accepts that for the null group but not for a group with an effect.
    if (o.effect_marker <= 0 || o.start_snp <= 0) return;
    auto it = panels.find(o.panel);
    // The cache is keyed by the panel's path as the command gives it, so datasets that name the
    // panel in the same way share one reading of it.
    if (it == panels.end()) it = panels.emplace(o.panel, simulate::read_panel(o.panel)).first;
    // The option counts SNPs from 1 and the panel's vector from 0, hence the minus one. The result
    // is used as an index, so both ends are checked before the lookup.
    const int snp = simulate::window_snp(o, o.start_snp - 1, o.effect_marker);
    if (snp < 0 || snp >= static_cast<int>(it->second.snps.size()))
        stop_run(info.string() + ": the effect SNP lies past the panel's " + std::to_string(it->second.snps.size()) +
                     " SNPs\n",
                 1);
    d.causal_position = it->second.snps[static_cast<std::size_t>(snp)].base_pair;
}

// Reads the effect first, then the scans, then QFAM's tables if there are any. A subdirectory
// without windows.tsv is passed over silently; a dataset in which none has one ends the run.
scan_power_dataset read_dataset(const fs::path& dir, std::map<std::string, simulate::haplotype_panel>& panels) {
    scan_power_dataset d;
    d.dir = dir.string();
    read_effect(dir / "run-info.txt", d, panels);
    std::error_code error;
    // The constructor and increment report through `error` instead of throwing. The loop stops at
    // the first error, and the check behind it tells that apart from a plain end of the directory.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        if (it->is_directory() && fs::exists(it->path() / "windows.tsv")) d.scans.push_back(read_scan(it->path()));
    if (error) stop_run("can't read the directory " + d.dir + ": " + error.message() + "\n", 1);
    if (d.scans.empty()) stop_run(d.dir + " holds no scan (a subdirectory with windows.tsv)\n", 1);
    // A directory is listed in no particular order. Sorting puts the same setting at the same
    // index in every dataset, which scan_power_tables needs when it reads scans[s].
    std::sort(d.scans.begin(), d.scans.end(), [](const scan_call& a, const scan_call& b) {
        return std::tie(a.window, a.step) < std::tie(b.window, b.step);
    });
    const fs::path within = dir / "qfam.qfam.within", perm = dir / "qfam.qfam.within.perm";
    // The .perm file decides whether the dataset has QFAM results. Without it the p-value stays 1
    // and the top SNP -1, so the tests at 0.05 come out false for this dataset.
    if (fs::exists(perm)) {
        d.has_qfam = true;
        const std::vector<qfam_snp> snps = read_qfam_snps(within.string(), perm.string());
        d.qfam_snps = static_cast<int>(snps.size());
        d.qfam_pvalue = qfam_region_pvalue(read_qfam_table(perm.string()));
        // A null result leaves qfam_top at -1, the mark that qfam_near and the distance table look
        // for.
        if (const qfam_snp* top = qfam_top_snp(snps)) d.qfam_top = top->position;
    }
    return d;
}

// Joins the settings in their sorted order, such as "window 10; window 20, step 5". Comparing this
// text compares the number, order and names of the scans in one go.
std::string settings_text(const scan_power_dataset& d) {
    std::string text;
    for (const scan_call& c : d.scans) text += (text.empty() ? "" : "; ") + setting_name(c);
    return text;
}

// Takes its values by copy, so sorting leaves the caller's vector as it was. It needs at least one
// value, as n / 2 - 1 would wrap round for none. An even count takes the mean of the middle two: 3
// and 8 give 5.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The limit itself counts as near: a marker exactly 50000 base pairs away is within 50000, on
// either side of the causal SNP.
bool within(long long position, long long causal, long long distance) {
    return std::llabs(position - causal) <= distance;
}

// Whole kilobases only: 50000 becomes "50 kb", and a remainder below 1000 would be dropped.
std::string kb_text(long long distance) { return std::to_string(distance / 1000) + " kb"; }

using dataset_test = std::function<bool(const scan_power_dataset&)>;

// One row of a rate table: the test `hit` is put to every dataset of a column's group, and the
// share that passes becomes the cell.
struct method {
    std::string name;
    dataset_test hit;
    bool qfam = false;  // needs QFAM's tables
};

// Adds the test's bool as 0 or 1.
int count_hits(const scan_power_group& g, const dataset_test& hit) {
    int x = 0;
    for (const scan_power_dataset& d : g.datasets) x += hit(d);
    return x;
}

// The label "null" is the sole sign of the group without an effect; its column then holds error
// rates, not power, and is titled so. Other groups show their label and signed effect.
std::string column_name(const scan_power_group& g) {
    return g.label == "null" ? "no effect (family-wise error)" : g.label + ", " + effect_text(g.effect);
}

// A markdown table: one row per method, one column per group.
std::string rate_table(const std::string& corner, const std::vector<method>& methods,
                       const std::vector<const scan_power_group*>& columns) {
    std::string t = "| " + corner + " |";
    for (const scan_power_group* g : columns) add_cell(t, column_name(*g));
    t += "\n|---|";
    for (std::size_t k = 0; k < columns.size(); ++k) t += "---|";
    t += "\n";
    for (const method& m : methods) {
        t += "| " + m.name + " |";
        // A QFAM row gets a dash in a group without QFAM's tables, because a rate of 0 would read
        // as tests that found nothing.
        for (const scan_power_group* g : columns)
            add_cell(t, m.qfam && !g->has_qfam
                            ? std::string("–")
                            : rate_text(count_hits(*g, m.hit), static_cast<int>(g->datasets.size())));
        t += "\n";
    }
    return t;
}

// "A / B (p = P)": datasets where only `a` holds, only `b` holds, and the
// exact McNemar p-value, over datasets of the same name in `ga` and `gb`
// (the same dataset for a comparison of methods, the same seed for one of
// directions). Empty when the names do not all match.
std::string paired_cell(const scan_power_group& ga, const dataset_test& a, const scan_power_group& gb,
                        const dataset_test& b) {
    if (ga.datasets.size() != gb.datasets.size()) return "";
    int only_a = 0, only_b = 0;
    // Datasets are matched by index. Both groups hold them sorted by directory name, so equal sets
    // of names line up; the first pair of names that differs empties the whole cell.
    for (std::size_t k = 0; k < ga.datasets.size(); ++k) {
        const scan_power_dataset &da = ga.datasets[k], &db = gb.datasets[k];
        if (fs::path(da.dir).filename() != fs::path(db.dir).filename()) return "";
        const bool in_a = a(da), in_b = b(db);
        // Datasets in which both tests hold, or neither does, add to no count, as McNemar's test
        // rests on the disagreements. If `a` holds in datasets 1, 2 and 3 and `b` in 3 and 4, the
        // cell starts "2 / 1".
        only_a += in_a && !in_b;
        only_b += in_b && !in_a;
    }
    return std::to_string(only_a) + " / " + std::to_string(only_b) +
           " (p = " + format("%.3f", mcnemar_exact(only_a, only_b)) + ")";
}

// QFAM's level moved until, over the datasets without an effect, it detects
// as often as `detections` at most: the largest of their QFAM p-values at
// which it does (0 when none).
double matched_level(const scan_power_group& null_group, int detections) {
    std::vector<double> p;
    for (const scan_power_dataset& d : null_group.datasets) p.push_back(d.qfam_pvalue);
    std::sort(p.begin(), p.end());
    double level = 0;
    // upper_bound counts the p-values up to and including v, so ties are taken together or not at
    // all. With 0.01, 0.03, 0.03, 0.2 and two detections allowed, 0.01 detects once and 0.03 three
    // times, so the level is 0.01.
    for (const double v : p)
        if (std::upper_bound(p.begin(), p.end(), v) - p.begin() <= detections) level = v;
    return level;
}

}  // namespace

// Reads all datasets, then checks them against each other. front() may be used because
// dataset_directories ends the run on a directory without subdirectories, and the first dataset's
// effect can stand for the group once check_group has found them equal. The panels are kept for
// this one call.
scan_power_group read_scan_power_group(const std::string& label, const std::string& dir) {
    scan_power_group group;
    group.label = label;
    group.dir = dir;
    std::map<std::string, simulate::haplotype_panel> panels;
    for (const fs::path& sub : dataset_directories(dir)) group.datasets.push_back(read_dataset(sub, panels));
    std::vector<group_member> members;
    for (const scan_power_dataset& d : group.datasets) members.push_back({d.dir, d.effect, d.has_qfam});
    check_group(dir, members, label == "null");
    const scan_power_dataset& first = group.datasets.front();
    group.effect = first.effect;
    group.has_qfam = first.has_qfam;
    // Comparing each dataset with the first is enough to make them all alike, and it lets
    // scan_power_tables look at one dataset per group.
    for (const scan_power_dataset& d : group.datasets) {
        if (settings_text(d) != settings_text(first))
            stop_run(d.dir + " holds scans of " + settings_text(d) + ", where " + first.dir + " holds " +
                         settings_text(first) + "\n",
                     1);
        // Placement and distance are measured from the causal position, so a group with an effect
        // can't go on with the -1 that marks an unknown one.
        if (label != "null" && (d.effect == 0 || d.causal_position < 0))
            stop_run(d.dir + ": a power dataset needs an effect at a SNP; run-info.txt gives none\n", 1);
    }
    return group;
}

// Needs at least one group, each with at least one dataset, as read_scan_power_group returns them.
// The first dataset of the first group sets the names and order of the scan settings for all
// tables.
std::string scan_power_tables(const std::vector<scan_power_group>& groups) {
    const scan_power_dataset& reference = groups.front().datasets.front();
    for (const scan_power_group& g : groups)
        if (settings_text(g.datasets.front()) != settings_text(reference))
            stop_run(g.dir + " holds scans of " + settings_text(g.datasets.front()) + ", where " + groups.front().dir +
                         " holds " + settings_text(reference) + "\n",
                     1);
    const std::size_t settings = reference.scans.size();
    const bool qfam = std::any_of(groups.begin(), groups.end(), [](const scan_power_group& g) { return g.has_qfam; });
    // Starts at -1 for no QFAM dataset seen, takes the first SNP count, and falls to 0 for good
    // once another differs: 100, 100, 120 ends at 0. The row name then says "M" in place of a
    // number.
    int qfam_snps = -1;
    for (const scan_power_group& g : groups)
        for (const scan_power_dataset& d : g.datasets)
            if (d.has_qfam) qfam_snps = qfam_snps < 0 || qfam_snps == d.qfam_snps ? d.qfam_snps : 0;
    const std::string snps_text = qfam_snps > 0 ? std::to_string(qfam_snps) : "M";

    // These point into `groups`, which the caller keeps alive during the call. Rates of detection
    // use `all`; whatever needs a causal SNP uses `effects`.
    std::vector<const scan_power_group*> all, effects;
    for (const scan_power_group& g : groups) {
        all.push_back(&g);
        if (g.label != "null") effects.push_back(&g);
    }
    // Makes the test for setting `s`. The index is captured by value because the test is stored in
    // a std::function and runs after this call has returned.
    const auto detects = [](std::size_t s) {
        return [s](const scan_power_dataset& d) { return d.scans[s].smallest_scan_two_sided <= alpha; };
    };
    const dataset_test qfam_detects = [](const scan_power_dataset& d) { return d.qfam_pvalue <= alpha; };
    // Detection is part of the test, so a top window that happens to cover the causal SNP does not
    // count when the scan found nothing. Both ends of the window belong to it.
    const auto spans = [detects](std::size_t s) {
        return [s, detects](const scan_power_dataset& d) {
            return detects(s)(d) && d.scans[s].top_first <= d.causal_position &&
                   d.causal_position <= d.scans[s].top_last;
        };
    };
    // As with `spans`, detection comes first, and the inner lambda takes copies of all it needs.
    const auto marker_near = [detects](std::size_t s, long long distance) {
        return [s, distance, detects](const scan_power_dataset& d) {
            return detects(s)(d) && within(d.scans[s].top_marker, d.causal_position, distance);
        };
    };
    // QFAM detects at `level` and its top SNP lies within `distance`.
    const auto qfam_near = [](long long distance, double level = alpha) {
        // The check on qfam_top keeps a -1, which means that there is no top SNP, from being
        // measured as if it were a position.
        return [distance, level](const scan_power_dataset& d) {
            return d.qfam_pvalue <= level && d.qfam_top >= 0 && within(d.qfam_top, d.causal_position, distance);
        };
    };

    // What the scans cover.
    std::vector<double> spans_kb;
    // The dataset's first scan, the one with the smallest window and step, stands for the dataset
    // here, so each dataset gives one span.
    for (const scan_power_group& g : groups)
        for (const scan_power_dataset& d : g.datasets)
            spans_kb.push_back(static_cast<double>(d.scans.front().last_position - d.scans.front().first_position) /
                               1000);
    // These are iterators into spans_kb. They stay good below because median sorts a copy.
    const auto [shortest, longest] = std::minmax_element(spans_kb.begin(), spans_kb.end());
    std::string t = "Scan power against PLINK: " + std::to_string(groups.front().datasets.size()) +
                    " datasets per scenario, each scanned with " + settings_text(reference) +
                    " (markers); the scanned markers span a median of " + format("%.0f", median(spans_kb)) + " kb (" +
                    format("%.0f", *shortest) + " to " + format("%.0f", *longest) +
                    " kb). Rates with exact (Clopper–Pearson) 95% intervals.\n\n";

    // The rows come in blocks: scan-wide p-values by setting, the windows' own p-values with
    // Bonferroni by setting, QFAM at 0.05, then QFAM at each matched level.
    std::vector<method> detection;
    for (std::size_t s = 0; s < settings; ++s)
        detection.push_back(
            {"hapshare-scan, " + setting_name(reference.scans[s]) + ": p_scan_two_sided ≤ 0.05", detects(s)});
    for (std::size_t s = 0; s < settings; ++s)
        detection.push_back(
            {"hapshare-scan, " + setting_name(reference.scans[s]) + ": own p_two_sided × windows ≤ 0.05 (Bonferroni)",
             [s](const scan_power_dataset& d) { return d.scans[s].bonferroni <= alpha; }});
    if (qfam) detection.push_back({"PLINK QFAM: min(1, " + snps_text + " × smallest EMP1) ≤ 0.05", qfam_detects, true});
    // QFAM at each scan's family-wise error: its level set on the datasets
    // without an effect so that it detects there as often as the scan.
    const auto null_group = std::find_if(groups.begin(), groups.end(),
                                         [](const scan_power_group& g) { return g.label == "null" && g.has_qfam; });
    std::vector<std::pair<std::string, double>> matched;  // name, level
    // Matching needs a null group with QFAM's tables. Without one `matched` stays empty, and its
    // rows here, its rows in the placement table and the sentence about it all drop out.
    if (null_group != groups.end())
        for (std::size_t s = 0; s < settings; ++s) {
            // If the scan detects in 6 of the null datasets, this is the largest of their QFAM
            // p-values at which QFAM detects in no more than 6.
            const double level = matched_level(*null_group, count_hits(*null_group, detects(s)));
            // The name shows the level to four decimals while the test uses the full value:
            // 0.04996 is printed as 0.0500 but still compared as 0.04996.
            matched.emplace_back("PLINK QFAM, p ≤ " + format("%.4f", level) + " (the family-wise error of " +
                                     setting_name(reference.scans[s]) + ")",
                                 level);
            detection.push_back(
                {matched.back().first, [level](const scan_power_dataset& d) { return d.qfam_pvalue <= level; }, true});
        }
    t += "Detection: the share of datasets with a p-value of at most 0.05 somewhere";
    if (!matched.empty())
        t += "; QFAM also at each scan's family-wise error, its level set on the datasets without an effect so "
             "that it detects there as often as the scan does, but no more";
    t += ".\n\n";
    t += rate_table("detects", detection, all);
    // With nothing but null groups there is no causal SNP to measure from, so the report ends with
    // the detection table.
    if (effects.empty()) return t;

    std::vector<method> placement;
    for (std::size_t s = 0; s < settings; ++s)
        placement.push_back(
            {"hapshare-scan, " + setting_name(reference.scans[s]) + ": the top window spans the causal SNP", spans(s)});
    // Each distance gets its own block of rows: the scans, QFAM at 0.05, then QFAM at the matched
    // levels.
    for (const long long distance : {placement_distance, close_distance}) {
        for (std::size_t s = 0; s < settings; ++s)
            placement.push_back(
                {"hapshare-scan, " + setting_name(reference.scans[s]) + ": the top marker within " + kb_text(distance),
                 marker_near(s, distance)});
        if (qfam)
            placement.push_back({"PLINK QFAM: the top SNP within " + kb_text(distance), qfam_near(distance), true});
        for (const auto& [name, level] : matched)
            placement.push_back({name + ": the top SNP within " + kb_text(distance), qfam_near(distance, level), true});
    }
    t += "\nDetection and placement: the share of datasets in which the effect is detected and the top window "
         "spans the causal SNP, or the top marker (QFAM: the SNP with the smallest EMP1, ties by the largest |STAT|) "
         "lies within " +
         kb_text(placement_distance) + " (" + kb_text(close_distance) + ") of it.\n\n";
    t += rate_table("detects and places", placement, effects);

    if (qfam) {
        t += "\nPaired with PLINK QFAM on the same datasets: datasets where only hapshare-scan succeeds / only "
             "QFAM does (exact McNemar p).\n\n| against QFAM |";
        for (const scan_power_group* g : effects) add_cell(t, column_name(*g));
        t += "\n|---|";
        for (std::size_t k = 0; k < effects.size(); ++k) t += "---|";
        t += "\n";
        for (std::size_t s = 0; s < settings; ++s) {
            // Each row sets a scan's test beside the QFAM test that asks the same question, both
            // at 0.05 and not at a matched level.
            const struct {
                std::string what;
                dataset_test ours, theirs;
            } rows[] = {{"detects", detects(s), qfam_detects},
                        {"detects, top marker within " + kb_text(placement_distance),
                         marker_near(s, placement_distance), qfam_near(placement_distance)}};
            for (const auto& row : rows) {
                t += "| " + setting_name(reference.scans[s]) + ": " + row.what + " |";
                // The same group stands on both sides, so the names agree and paired_cell has no
                // reason to return an empty cell.
                for (const scan_power_group* g : effects)
                    add_cell(t, g->has_qfam ? paired_cell(*g, row.ours, *g, row.theirs) : std::string("–"));
                t += "\n";
            }
        }
    }

    // The same label in both directions: the detection should not care.
    std::map<std::string, std::vector<const scan_power_group*>> by_label;
    // The map would list the labels alphabetically; this keeps them in the order in which the
    // groups were given.
    std::vector<std::string> label_order;
    for (const scan_power_group* g : effects) {
        // operator[] creates an empty list for a new label, so emptiness marks its first
        // appearance. The test has to come before the push_back.
        if (by_label[g->label].empty()) label_order.push_back(g->label);
        by_label[g->label].push_back(g);
    }
    std::string directions;
    for (const std::string& label : label_order) {
        const std::vector<const scan_power_group*>& pair = by_label[label];
        // A label is compared when it has exactly two groups with opposite effects, such as +0.4
        // and -0.4. Three groups, or +0.4 with -0.2, are passed over.
        if (pair.size() != 2 || pair[0]->effect != -pair[1]->effect) continue;
        std::string line;
        // Here one test is put to two groups, so datasets pair up by directory name. Names that do
        // not match give an empty cell, which is left out, and a label without any cell gets no
        // line.
        const auto add = [&](const std::string& name, const dataset_test& test) {
            const std::string cell = paired_cell(*pair[0], test, *pair[1], test);
            if (!cell.empty()) line += (line.empty() ? "" : "; ") + name + ": " + cell;
        };
        for (std::size_t s = 0; s < settings; ++s) add(setting_name(reference.scans[s]), detects(s));
        if (qfam && pair[0]->has_qfam && pair[1]->has_qfam) add("PLINK QFAM", qfam_detects);
        if (!line.empty())
            directions += "- " + label + ", detected at " + effect_text(pair[0]->effect) + " only / at " +
                          effect_text(pair[1]->effect) + " only: " + line + ".\n";
    }
    if (!directions.empty()) t += "\nDirection of the effect, paired by seed:\n\n" + directions;

    // How far the top marker lies, where the effect was detected.
    t += "\nDistance from the causal SNP where the effect is detected: the median in kb (datasets detected).\n\n";
    t += "| top marker |";
    for (const scan_power_group* g : effects) add_cell(t, column_name(*g));
    t += "\n|---|";
    for (std::size_t k = 0; k < effects.size(); ++k) t += "---|";
    t += "\n";
    // The median covers just the datasets that pass `detected`, so rows may rest on different
    // datasets; the count in brackets shows how many. `t` is captured by reference and grows with
    // each call.
    const auto distance_row = [&](const std::string& name, const dataset_test& detected,
                                  const std::function<long long(const scan_power_dataset&)>& position) {
        t += "| " + name + " |";
        for (const scan_power_group* g : effects) {
            std::vector<double> kb;
            for (const scan_power_dataset& d : g->datasets)
                if (detected(d)) kb.push_back(static_cast<double>(std::llabs(position(d) - d.causal_position)) / 1000);
            // The check for an empty list has to come before median, which can't take one.
            add_cell(t, kb.empty() ? std::string("– (0)")
                                   : format("%.1f", median(kb)) + " (" + std::to_string(kb.size()) + ")");
        }
        t += "\n";
    };
    for (std::size_t s = 0; s < settings; ++s)
        distance_row("hapshare-scan, " + setting_name(reference.scans[s]), detects(s),
                     [s](const scan_power_dataset& d) { return d.scans[s].top_marker; });
    // A group without QFAM's tables passes none of its datasets, as their p-value is still 1, and
    // so shows "– (0)".
    if (qfam)
        distance_row(
            "PLINK QFAM: the top SNP",
            [](const scan_power_dataset& d) { return d.qfam_pvalue <= alpha && d.qfam_top >= 0; },
            [](const scan_power_dataset& d) { return d.qfam_top; });
    return t;
}

}  // namespace hapshare::validate
