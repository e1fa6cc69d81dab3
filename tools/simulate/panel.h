#pragma once
// The phased reference panel founders are drawn from. Format: line 1 is '#'
// followed by one word per SNP, ID:BP:CM:REF:ALT; every further line is one
// haplotype, one character per SNP, '0' for REF and '1' for ALT. Lines 2k and
// 2k+1 are the two haplotypes of panel person k.
#include <string>
#include <vector>

namespace hapshare::simulate {

struct panel_snp {
    std::string id;
    long long base_pair = 0;
    std::string centimorgan;  // as written, for plink.map
    std::string ref, alt;
};

struct haplotype_panel {
    std::string path;                     // as given, for messages
    std::string file_name;                // without its directory, for run-info.txt
    std::vector<panel_snp> snps;          // [0 .. S-1]
    std::vector<std::string> haplotypes;  // [0 .. H-1], each S characters of '0' / '1'
};

// Ends the run (stop_run, status 1) with the file and line of any fault:
// a malformed header word, a line of the wrong length or with another
// character, base-pair positions that decrease, or an odd number of
// haplotypes (people are drawn in pairs).
haplotype_panel read_panel(const std::string& path);

// The genetic map positions of panel SNPs `snps` (0-based, in panel order),
// in Morgans: the header's cM divided by 100. A cM that is not a finite
// number, or one smaller than the SNP's before it in `snps`, ends the run
// (status 1) naming the panel and the SNP: crossovers along the map need
// positions that never go back.
std::vector<double> morgan_positions(const haplotype_panel& panel, const std::vector<int>& snps);

// Share of the panel's haplotypes carrying the ALT allele of SNP `snp` (0-based).
double alt_frequency(const haplotype_panel& panel, int snp);

// Squared correlation of the alleles of two SNPs (0-based) over the panel's
// haplotypes: the usual r² of linkage disequilibrium. 0 when either SNP is
// monomorphic in the panel, since then neither tells anything of the other.
double r_squared(const haplotype_panel& panel, int snp_a, int snp_b);

}  // namespace hapshare::simulate
