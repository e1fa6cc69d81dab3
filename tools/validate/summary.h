#pragma once
// Rates of small p-values over groups of simulated datasets, as markdown
// tables: calibration under no association and power under an effect.
#include <filesystem>
#include <string>
#include <vector>

#include "simulate/panel.h"
#include "validate/dataset_files.h"

namespace hapshare::validate {

struct dataset_result {
    std::string dir;
    overall_pvalues hapshare;
    bool has_qfam = false;
    qfam_pvalues qfam;
    double effect = 0;  // per ALT allele, from run-info.txt's command
    // Largest panel r² of the effect SNP with a written marker other than
    // itself; -1 without an effect marker.
    double proxy_r_squared = -1;
    int effect_snp = -1;  // 0-based panel index; -1 without an effect marker
};

struct dataset_group {
    std::string label;
    std::string dir;
    std::vector<dataset_result> datasets;  // in the order of their directory names
    double effect = 0;                     // the same in every dataset
    bool has_qfam = false;                 // in every dataset
};

// Every subdirectory of `dir` is a dataset: results.pvalues.tsv is required,
// qfam.qfam.within.perm and run-info.txt are read when there. A power group
// needs run-info.txt (the effect and the r² are taken from its command, with
// `panel` for the r²); a null group must have no effect. Ends the run
// (status 1) on a missing table, a group that mixes effects, or one in which
// only some datasets have the QFAM table.
dataset_group read_group(const std::string& label, const std::string& dir, const simulate::haplotype_panel* panel);

// The subdirectories of `dir`, one per dataset, in the order of their names.
// Ends the run (status 1) when it cannot be read or holds none.
std::vector<std::filesystem::path> dataset_directories(const std::string& dir);

// What every group of datasets must agree on: one effect, QFAM's table in
// all or none, and no effect in a null group. Ends the run (status 1) naming
// the group `dir` and the datasets that differ.
struct group_member {
    std::string dir;
    double effect = 0;
    bool has_qfam = false;
};
void check_group(const std::string& dir, const std::vector<group_member>& members, bool null_group);

// One number as printf's `pattern` (one conversion of a double) writes it.
std::string format(const char* pattern, double value);

// "0.049 (0.040–0.059)": a rate of x in n with its exact 95% interval; "–"
// for n = 0.
std::string rate_text(int x, int n);

// Appends one cell of a markdown row, its closing bar included.
void add_cell(std::string& row, const std::string& cell);

// "+0.4", "-0.4": an effect per ALT allele with its sign.
std::string effect_text(double effect);

// The null group's rates of p <= 0.05 and p <= 0.01 for each p-value, with
// exact 95% intervals, and whether each count lies in the central 95% range
// of Binomial(N, alpha).
std::string null_table(const dataset_group& null_group);

// Power at alpha = 0.05 for each group; for labels with two groups of
// opposite effects, whether their two-sided powers' intervals overlap; and
// the power in classes of the effect SNP's best proxy r², cut at the
// increasing `r_squared_cuts`.
std::string power_tables(const std::vector<dataset_group>& groups, const std::vector<double>& r_squared_cuts);

}  // namespace hapshare::validate
