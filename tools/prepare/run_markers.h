#pragma once
// The markers of one run directory: for a set of markers of one reading, the
// Mendelian checks of every family, the allele codes hapshare sees, and the
// markers left with nothing to tell. Each marker is worked on alone, from the
// reading's genotypes, so a window of a scan gets exactly what a run of
// hapshare-prepare over the window's markers gets.
//
// Allele codes: 0, 1, ..., k-1 for the k alleles the written person lines
// carry, by descending count over those lines, ties by the allele's text
// (byte order). Neither the input format, nor which allele a VCF calls REF,
// nor the order of alleles in a record changes them. An allele no written
// person carries gets no code.
#include <string>
#include <vector>

#include "prepare/mendel_check.h"
#include "prepare/prepare_input.h"

namespace hapshare::prepare {

struct written_marker {
    int source = 0;                    // index into the reading's markers
    std::vector<int> code_of;          // the marker's allele index -> code (-1: carried by nobody written)
    std::vector<std::string> letters;  // code -> the original allele
    std::vector<int> untyped_lines;    // written lines set untyped here by a Mendelian error, ascending
};

// A family that breaks Mendel's rules at a marker: its members' genotypes as
// read (allele indices of the marker) and which of them were set untyped.
struct mendel_error {
    int family = 0;  // index into the families
    int marker = 0;  // index into the reading's markers
    std::vector<allele_pair> genotypes;  // father, mother, children
    std::vector<char> untyped;
};

struct run_markers {
    std::vector<written_marker> markers;      // in written order
    std::vector<mendel_error> mendel_errors;  // by marker in written order, then by family
    std::vector<int> untyped;  // markers dropped: no written person typed there (after the Mendelian checks)
};

// Works out the run directory's markers from `markers`, indices into the
// reading's markers in any order (written_marker_order sorts them).
run_markers choose_run_markers(const prepare_input& in, const std::vector<int>& markers);

// "Mendelian error in family FA (f1 x m1) at rs3 (1:4000): f1 A/A, m1 A/A,
// c1 A/G, c3 G/G", alleles in their own letters, "." untyped; then
// "; set untyped: f1, m1, c1" when `with_untyped`.
std::string mendel_error_text(const prepare_input& in, const mendel_error& error, bool with_untyped);

}  // namespace hapshare::prepare
