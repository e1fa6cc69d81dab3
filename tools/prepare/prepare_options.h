#pragma once
// What a hapshare-prepare run is asked to do, as given on the command line.
#include <string>

namespace hapshare::prepare {

enum class input_kind { plink_text, plink_binary, vcf };

struct prepare_options {
    input_kind kind = input_kind::plink_text;
    std::string prefix;     // PLINK fileset prefix (--file, --bfile)
    std::string vcf_file;   // --vcf
    std::string fam_file;   // --fam, the pedigree of the VCF's samples
    std::string pheno_file; // --pheno; empty: the sixth pedigree column
    std::string pheno_name; // --pheno-name; empty: the file's first phenotype column
    std::string region;     // --region CHR or CHR:FROM-TO
    std::string marker_list;// --markers
    std::string out_dir;    // --out
    std::string pedigree_name = "pedigree.txt";
    std::string output_name = "results.txt";
    int replicates = 1000;
    int segment_length = 4;
    bool centre = true;     // trait mode 0
    bool merge = false;
    double cutoff = 0.05;
    bool test = true;       // analysis mode 2
};

}  // namespace hapshare::prepare
