#include "driver/run_driver.h"

#include <cstdio>
#include <optional>
#include <string>

#include "driver/family_store.h"
#include "io/progress.h"
#include "io/output_file.h"
#include "driver/pvalue_report.h"
#include "driver/results_table.h"
#include "driver/read_input.h"
#include "driver/run_parameters.h"
#include "haplo/reconstruction.h"
#include "merge/merge_rare.h"
#include "numeric/run_stop.h"
#include "numeric/uniform_random.h"
#include "sharing/sharing_test.h"

namespace hapshare {

void make_positions_relative(dvector& position, int marker_count) {
    for (int i = 2; i <= marker_count; ++i) position[i] = position[i] - position[1];
    position[1] = 0;
}

namespace {

// The association test on the phased store, then its p-values: the block in
// the output file, the results table, and only once both are saved the console.
void run_association_test(const run_parameters& params, const family_store& store, random_state& random,
                          sharing_method method, progress_meter& progress, output_file& table) {
    const int m = params.marker_count;
    dvector marker_pvalue(1, m);
    lower_tail lower = make_lower_tail(m);
    const double overall_pvalue = sharing_test(params, store, random, marker_pvalue, method, &progress, &lower);
    append_pvalue_block(params.output_file, marker_pvalue, m, overall_pvalue);
    const std::string text = results_table_text(params, marker_pvalue, overall_pvalue, lower);
    std::fwrite(text.data(), 1, text.size(), table.stream());
    table.commit();
    print_pvalue_block(marker_pvalue, m, overall_pvalue);
}

void wait_for_enter() {
    std::printf("DONE\n Press Enter to continue\n");
    std::fflush(stdout);
    (void)std::getchar();  // returns at once at the end of input
}

}  // namespace

int run_hapshare(sharing_method method) {
    try {
        random_state random;  // seeded 13, 11, 3; advanced only by the test
        run_parameters params;
        family_store store;
        read_input(params, store);
        // Opened with the output file, before the long work, so that a name
        // that cannot be written fails at once; it replaces any earlier table
        // only when complete.
        std::optional<output_file> table;
        make_positions_relative(params.position, params.marker_count);
        if (params.trait_mode == 0) centre_traits(store);
        progress_meter progress = terminal_progress();
        reconstruct_haplotypes(params, store, &progress, &table);
        // Merging reads the reconstruction's report and rewrites its phases,
        // so it follows it, before the test.
        if (params.merge_switch == 1) merge_rare_haplotypes(params, store);
        if (params.analysis_mode == 2) run_association_test(params, store, random, method, progress, *table);
        wait_for_enter();
        return 0;
    } catch (const run_stop& stop) {
        return report_run_stop(stop);
    }
}

}  // namespace hapshare
