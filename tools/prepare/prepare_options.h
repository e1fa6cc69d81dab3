#pragma once
// What a hapshare-prepare run is asked to do, as given on the command line.
#include <string>
#include <vector>

namespace hapshare::prepare {

enum class input_kind { plink_text, plink_binary, vcf };

// A family and marker that break Mendel's rules: its offending genotypes are
// set untyped, or the run stops.
enum class mendel_mode { untype, stop };

// How VCF sample names meet .fam persons: by IID, or by FID_IID (the names
// `plink --recode vcf` writes).
enum class vcf_sample_ids { iid, fid_iid };

struct prepare_options {
    input_kind kind = input_kind::plink_text;
    std::string prefix;     // PLINK fileset prefix (--file, --bfile)
    std::string vcf_file;   // --vcf
    std::string fam_file;   // --fam, the pedigree of the VCF's samples
    vcf_sample_ids vcf_ids = vcf_sample_ids::iid;
    std::string pheno_file; // --pheno; empty: the sixth pedigree column
    std::string pheno_name; // --pheno-name; empty: the file's first phenotype column
    std::string region;     // --region CHR or CHR:FROM-TO
    std::string marker_list;// --markers
    // Only markers on these chromosomes (hapshare-scan's --chr); empty: any.
    std::vector<std::string> chromosomes;
    bool strict = false;    // refuse children with a parent missing, and parents of the wrong sex
    mendel_mode mendel_errors = mendel_mode::untype;
    std::string out_dir;    // --out
    bool force = false;     // write into a directory that holds other files
    std::string pedigree_name = "pedigree.txt";
    std::string output_name = "results.txt";
    int replicates = 1000;
    int segment_length = 4;
    bool centre = true;     // trait mode 0
    bool merge = false;
    double cutoff = 0.05;
    bool test = true;       // analysis mode 2
    std::string command_line;  // the words the program was started with, for prepare.log
};

}  // namespace hapshare::prepare
