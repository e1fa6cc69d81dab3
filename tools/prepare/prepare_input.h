#pragma once
// One reading of the input for hapshare: the persons, the phenotypes, the
// nuclear families chosen from them, and the genotypes of every marker the
// --region and --markers filters kept. Everything a run directory needs is
// here, so one reading serves any number of run directories, each for a set
// of its markers (the whole region, or each window of a scan).
//
// The families are chosen from the pedigree and the phenotypes alone, never
// from genotypes (a family untyped at every marker stays), so every run
// directory made from one reading has the same families in the same order,
// and it is the order hapshare-prepare writes for any spelling of the same
// data (see family_builder.h).
#include <string>
#include <vector>

#include "prepare/family_builder.h"
#include "prepare/marker_filter.h"
#include "prepare/phenotypes.h"
#include "prepare/prepare_options.h"
#include "prepare/source_data.h"

namespace hapshare::prepare {

// One person line of the pedigree file: lines are numbered 0, 1, ... in
// written order, family by family: the father, the mother, the children.
struct written_line {
    int person = -1;  // index into the persons
    int family = -1;  // index into the families
    int father_line = -1, mother_line = -1;  // a child's parents' lines; -1 for a parent
};

struct prepare_input {
    marker_filter filter;
    source_data source;               // persons, and the kept markers' genotypes in input order
    std::vector<trait_value> traits;  // per person
    family_plan families;             // in written order
    std::vector<written_line> lines;
    std::vector<int> family_first_line;  // per family: its father's line
    std::vector<std::string> report;     // what was read, split, dropped and why
};

// Reads the input `options` names, once. Ends the run (stop_run) on an input
// fault, and when no family is left.
prepare_input read_prepare_input(const prepare_options& options);

// `markers` (indices into source.genotypes.markers) in written order: by
// position, ties by id (byte order), then by input order. Every run directory
// writes its markers in this order.
std::vector<int> written_marker_order(const genotype_table& genotypes, std::vector<int> markers);

}  // namespace hapshare::prepare
