#pragma once
// Which markers of the input a run keeps: those in the --region (if given)
// and in the --markers list (if given).
#include <string>
#include <unordered_set>
#include <vector>

#include "prepare/source_data.h"

namespace hapshare::prepare {

struct marker_filter {
    bool has_region = false;
    std::string region_text;      // as given, for the report
    std::string chromosome;       // compared without a leading "chr"
    long long from = 0, to = -1;  // inclusive base-pair range; to < 0: the whole chromosome
    bool has_list = false;
    std::string list_file;
    std::unordered_set<std::string> ids;
    // Keys (chromosome_key) of the chromosomes to keep; empty: every one.
    std::vector<std::string> chromosomes;
    std::string chromosomes_text;  // as given, for the report
};

// Builds the filter from --region and --markers (either may be empty).
// Rejects a malformed region and an unreadable or empty marker list.
marker_filter make_marker_filter(const std::string& region, const std::string& marker_list);

// Whether `marker` passes; counts it in `tally` either way.
bool keep_marker(const marker_filter& filter, const source_marker& marker, marker_tally& tally);

// Ends the run, naming the first marker on another chromosome than the first
// marker's, unless all lie on one: hapshare analyses one stretch of tightly
// linked markers.
void require_one_chromosome(const std::vector<source_marker>& markers);

// "1" for "chr1", "Chr1" and "1": the two spellings of chromosome names meet.
std::string chromosome_key(const std::string& name);

}  // namespace hapshare::prepare
