#pragma once
// Families for the reconstruction's unit tests, read from pedigree text in
// memory by the program's own reader.
#include <ostream>
#include <string>
#include <vector>

#include "driver/family_store.h"
#include "driver/run_parameters.h"
#include "haplo/compatible_group.h"
#include "numeric/run_stop.h"

namespace hapshare::testing {

struct small_run {
    run_parameters params;
    family_store store;
};

// `persons`: one line per person, "famid trait a1 b1 a2 b2 ..." (the three
// unused identifier columns are added); every marker has the allele count
// given for it.
small_run make_run(const std::vector<int>& allele_counts, const std::vector<std::string>& persons,
                   int segment_length = 1);

// The text of the run_stop that `body` throws ("" when it returns).
template <class Body>
std::string stop_text(Body body) {
    try {
        body();
    } catch (const run_stop& stop) {
        return stop.text;
    }
    return "";
}

}  // namespace hapshare::testing

namespace hapshare {

inline bool operator==(const compatible_group& a, const compatible_group& b) {
    return a.father_1 == b.father_1 && a.father_2 == b.father_2 && a.mother_1 == b.mother_1 &&
           a.mother_2 == b.mother_2;
}

inline void PrintTo(const compatible_group& g, std::ostream* out) {
    *out << "(" << g.father_1 << "," << g.father_2 << "," << g.mother_1 << "," << g.mother_2 << ")";
}

}  // namespace hapshare
