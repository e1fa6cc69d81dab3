#pragma once
// What the readers take from the input files, before any pedigree check or
// recoding: the persons of the pedigree (.ped or .fam columns 1-6) and the
// genotypes of the markers the filter kept, as indices into each marker's own
// list of allele letters.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace hapshare::prepare {

// Where a value came from, for messages: "<file> line <line>".
struct source_line {
    std::string file;
    int line = 0;
};

struct source_person {
    std::string fid, iid;
    std::string father, mother;  // IIDs within the same FID; "0" when not given
    int sex = 0;                 // 1 male, 2 female, anything else unknown
    std::string phenotype;       // the sixth column's text
    source_line where;
    int genotype_row = -1;       // row of the genotype table; -1 when the person is untyped
};

struct source_marker {
    std::string chromosome;
    std::string id;  // "." in the input is replaced by chromosome:position
    long long position = 0;  // base pairs
    std::vector<std::string> alleles;  // allele letters; genotypes index into this list
};

// Genotypes of the kept markers, marker-major: the two alleles of row r at
// kept marker j are at (j * row_count + r) * 2 and the next index; -1 marks an
// untyped allele.
struct genotype_table {
    int row_count = 0;
    std::vector<source_marker> markers;
    std::vector<std::int16_t> alleles;
};

inline std::int16_t& allele_at(genotype_table& g, int marker, int row, int k) {
    return g.alleles[(static_cast<std::size_t>(marker) * g.row_count + row) * 2 + k];
}
inline std::int16_t allele_at(const genotype_table& g, int marker, int row, int k) {
    return g.alleles[(static_cast<std::size_t>(marker) * g.row_count + row) * 2 + k];
}

// Counts of the markers the filter left out, and of what else the readers
// noticed, for the closing report.
struct marker_tally {
    int read = 0;
    int outside_region = 0;
    int not_listed = 0;
    int negative_position = 0;  // PLINK's way of excluding a marker in the map
    int other_chromosome = 0;   // not on a chromosome the filter names
    std::set<std::string> other_chromosomes;  // their chromosomes, as written
    std::unordered_set<std::string> listed_ids_found;
    // Read through an index: only the region's records were read, so the
    // markers outside it are not counted.
    bool through_index = false;
};

struct source_data {
    std::vector<source_person> persons;
    genotype_table genotypes;
    marker_tally markers;
    std::string description;          // "read ..." line of the report
    std::vector<std::string> notes;   // further report lines from the readers
};

}  // namespace hapshare::prepare
