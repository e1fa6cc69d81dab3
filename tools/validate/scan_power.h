#pragma once
// Power and localisation of hapshare-scan's scan-wide p-values against
// PLINK's QFAM with Bonferroni over SNPs, on the same simulated scans: how
// often each detects an effect somewhere (under no effect: the family-wise
// error), and how often it then places the effect (the scan's top window
// spans the causal SNP; its top marker, or QFAM's top SNP, lies within 50 kb,
// or 10 kb, of it).
#include <string>
#include <vector>

namespace hapshare::validate {

// Within this many base pairs of the causal SNP, a top marker or SNP places
// the effect; the closer distance is counted too.
inline constexpr long long placement_distance = 50000;
inline constexpr long long close_distance = 10000;

// One scan of a dataset (a subdirectory holding markers.tsv and windows.tsv).
struct scan_call {
    int window = 0;  // markers per window: the first window's
    int step = 0;    // markers from window 1's start to window 2's; 0 for one window, or when the tables do not tell
    int windows = 0, ran = 0;
    double smallest_scan_two_sided = 1;
    double bonferroni = 1;                            // min(1, windows that ran x the smallest own p_two_sided)
    long long top_first = 0, top_last = 0;            // the top window's span (scan/scan_top.h)
    long long top_marker = 0;                         // the top marker's position
    long long first_position = 0, last_position = 0;  // the scan's first and last marker
};

struct scan_power_dataset {
    std::string dir;
    double effect = 0;               // per ALT allele, from run-info.txt's command
    long long causal_position = -1;  // the effect SNP's position; -1 without an effect
    std::vector<scan_call> scans;    // by window, then step
    bool has_qfam = false;
    int qfam_snps = 0;
    double qfam_pvalue = 1;   // min(1, SNPs x the smallest EMP1)
    long long qfam_top = -1;  // the top SNP's position (qfam_top_snp); -1 when none was tested
};

struct scan_power_group {
    std::string label;  // "null" for the datasets without an effect
    std::string dir;
    double effect = 0;
    bool has_qfam = false;
    std::vector<scan_power_dataset> datasets;  // in the order of their directory names
};

// Every subdirectory of `dir` is a dataset with its run-info.txt, one
// subdirectory per scan (each with markers.tsv and windows.tsv) and, when
// there, QFAM's tables qfam.qfam.within and qfam.qfam.within.perm. The
// effect SNP's position comes from the panel run-info.txt's command names.
// Ends the run (status 1) on a missing or damaged table, a dataset whose
// scans are not those of the others, a group that mixes effects or has QFAM
// tables in some datasets only, an effect in the null group, or an effect
// group without one.
scan_power_group read_scan_power_group(const std::string& label, const std::string& dir);

// The tables: detection at 0.05 for every scan setting and QFAM (the null
// group's column is the family-wise error), detection and placement,
// the paired comparisons with QFAM on the same datasets and between opposite
// effects of the same label, and how far the top marker lies from the causal
// SNP. Every group must have the same scan settings.
std::string scan_power_tables(const std::vector<scan_power_group>& groups);

}  // namespace hapshare::validate
