#pragma once
// Generated nuclear families written as the files hapshare-prepare reads:
// a PLINK text fileset, a binary one, and a VCF with a .fam, each with its
// own order of lines, order of a marker's alleles, and spelling of numbers.
#include <array>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace hapshare::prepare::testing {

struct generated_person {
    std::string fid, iid, father = "0", mother = "0";
    int sex = 0;
    double trait = 0;  // of a child; parents have none (-9)
    bool has_trait = false;
};

struct generated_marker {
    std::string chromosome, id;
    long long position = 0;
    std::array<std::string, 2> letters;
};

struct generated_fileset {
    std::vector<generated_person> persons;
    std::vector<generated_marker> markers;
    // [person][marker]: two letter indices (0, 1), -1 untyped.
    std::vector<std::vector<std::array<int, 2>>> genotypes;
};

// `families` FIDs of two parents and 1-4 children over `markers` SNPs on
// chromosome 7, alleles passed on by Mendel's rules, then some genotypes
// untyped and `errors` children's genotypes replaced by a random one. Every
// fourth FID holds a second couple: the father with a second mother (half
// siblings) or a child of the first couple with a mate (three generations).
// Some children have no phenotype; two markers share a position. IIDs are
// unique over all FIDs, so VCF samples may be named by IID alone.
generated_fileset generate_fileset(unsigned seed, int families, int markers, int errors);

// How one copy spells the data: the order of the persons' lines, of the
// markers' lines (PLINK filesets; a VCF keeps position order), of each
// marker's two alleles (which is A1 or REF), and of a genotype's alleles;
// traits with trailing zeros or in exponent form; missing phenotypes as -9
// or NA.
struct spelling {
    std::vector<int> person_order;
    std::vector<int> marker_order;
    std::vector<char> second_allele_first;  // per marker
    std::mt19937 random;
};
spelling random_spelling(const generated_fileset& data, unsigned seed);

void write_plink_text(const hapshare::testing::temp_dir& dir, const std::string& prefix, const generated_fileset& data,
                      spelling& how);
void write_plink_binary(const hapshare::testing::temp_dir& dir, const std::string& prefix,
                        const generated_fileset& data, spelling& how);
// `name`.vcf and `name`.fam; samples named FID_IID when `fid_iid`.
void write_vcf(const hapshare::testing::temp_dir& dir, const std::string& name, const generated_fileset& data,
               spelling& how, bool fid_iid);

}  // namespace hapshare::prepare::testing
