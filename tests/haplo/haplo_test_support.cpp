/*
 * Turns short person lines into a full pedigree text and has the program's own parser fill the
 * run's store, after the parameters it is passed have been set.
 */
#include "haplo/haplo_test_support.h"

#include <sstream>

#include "driver/read_input.h"

namespace hapshare::testing {

small_run make_run(const std::vector<int>& allele_counts, const std::vector<std::string>& persons,
                   int segment_length) {
    small_run run;
    const int m = static_cast<int>(allele_counts.size());
    run.params.data_file = "families";
    run.params.output_file = "report";
    run.params.marker_count = m;
    run.params.segment_length = segment_length;
    run.params.person_count = static_cast<int>(persons.size());
    run.params.allele_count = int_vector(1, m);
    run.params.position = dvector(1, m);
    // Shifts from the vector's index 0 to the parameters' index 1.
    for (int j = 1; j <= m; ++j) run.params.allele_count[j] = allele_counts[static_cast<std::size_t>(j) - 1];
    std::string text = "header\n";
    int id = 0;
    for (const std::string& person : persons) {
        std::istringstream in(person);
        std::string family, rest;
        in >> family;
        std::getline(in, rest);
        // `rest` keeps its leading blank, so a first line "1 0 0 1" becomes "1 1 0 0 0 0 1".
        text += family + " " + std::to_string(++id) + " 0 0" + rest + "\n";
    }
    parse_pedigree(run.params, text, run.store);
    return run;
}

}  // namespace hapshare::testing
