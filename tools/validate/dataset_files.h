#pragma once
// What the summary reads from one simulated dataset's directory: hapshare's
// results table, PLINK's QFAM permutation table and the generator's
// run-info.txt. Each reader ends the run (stop_run, status 1) with the file
// and line at fault.
#include <string>
#include <vector>

namespace hapshare::validate {

// The overall row of a results table (<output>.pvalues.tsv), and the number
// of marker rows above it.
struct overall_pvalues {
    double upper = 0, lower = 0, two_sided = 0;
    int markers = 0;
};
overall_pvalues read_results_table(const std::string& path);

// PLINK 1.9's --qfam permutation table (<out>.qfam.within.perm, columns CHR
// SNP EMP1 NP): the smallest EMP1 and the number of SNP rows. A SNP that
// PLINK could not test has EMP1 "NA"; it counts as a row but not as a
// p-value. `tested` is false when no SNP has a p-value.
struct qfam_pvalues {
    double smallest_emp1 = 1;
    int markers = 0;
    bool tested = false;
};
qfam_pvalues read_qfam_table(const std::string& path);

// One SNP of QFAM's two tables: its position and statistic from the
// association table (<out>.qfam.within, columns CHR SNP BP ... STAT ...) and
// its EMP1 from the permutation table. A SNP PLINK could not test has NA in
// either, and is not `tested`.
struct qfam_snp {
    std::string snp;
    long long position = 0;
    double statistic = 0;
    double emp1 = 1;
    bool tested = false;
};
// Both tables, which must list the same SNPs in the same order.
std::vector<qfam_snp> read_qfam_snps(const std::string& within_path, const std::string& perm_path);

// Where QFAM places the effect: its SNP with the smallest EMP1; of those, the
// largest absolute STAT; of those, the first. Null when none was tested.
const qfam_snp* qfam_top_snp(const std::vector<qfam_snp>& snps);

// QFAM gives no p-value for the region, so the smallest EMP1 is corrected
// for the number of SNPs: min(1, markers x smallest EMP1); 1 when none was tested.
double qfam_region_pvalue(const qfam_pvalues& qfam);

// The words of the command line recorded in run-info.txt, program name left off.
std::vector<std::string> read_recorded_command(const std::string& path);

}  // namespace hapshare::validate
