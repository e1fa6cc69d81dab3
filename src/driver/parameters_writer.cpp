/*
 * Builds the text of a parameters file in memory and leaves writing it to the caller. The layout
 * is positional, so the order of the appends and the newlines inside the labels are part of the
 * format. Lists become one line of words, and the real cut-off goes through the round-trip
 * formatter.
 */
#include "driver/parameters_writer.h"

#include <charconv>

namespace hapshare {

namespace {

template <class T>
std::string word_list(const std::vector<T>& values) {
    std::string list;
    for (const T& value : values) {
        if (!list.empty()) list += ' ';
        list += std::to_string(value);
    }
    return list;
}

}  // namespace

std::string shortest_real_text(double value) {
    char buffer[64];
    // Writes no terminating zero, so result.ptr marks the end; 64 bytes hold any double's shortest
    // form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string parameters_text(const parameters_values& v) {
    std::string t;
    t += v.title + "\n";
    t += "analysis mode (2 runs the association test)\n";
    t += std::to_string(v.analysis_mode) + "\n";
    t += "pedigree file and output file\n";
    t += v.data_file + " " + v.output_file + "\n";
    t += "trait mode (0 centres the children's traits)\n";
    t += std::to_string(v.trait_mode) + "\n";
    t += "number of markers\n";
    // The count comes from positions, so allele_counts must have the same length.
    t += std::to_string(v.positions.size()) + "\n";
    t += "marker positions (base pairs)\n";
    t += word_list(v.positions) + "\n";
    t += "number of alleles of each marker\n";
    t += word_list(v.allele_counts) + "\n";
    t += "number of permutation replicates\n";
    t += std::to_string(v.replicate_count) + "\n";
    t += "number of person lines in the pedigree file\n";
    t += std::to_string(v.person_count) + "\n";
    // This label takes two lines, unlike the others.
    t += "segment length for the haplotype reconstruction\n";
    t += "(markers per segment)\n";
    t += std::to_string(v.segment_length) + "\n";
    t += "merge rare haplotypes (1 merges)\n";
    t += std::to_string(v.merge_switch) + "\n";
    t += "frequency cut-off for rare haplotypes\n";
    // std::to_string would keep six decimals and turn 1e-7 into 0.000000.
    t += shortest_real_text(v.rare_cutoff) + "\n";
    return t;
}

}  // namespace hapshare
