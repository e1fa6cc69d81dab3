#include "driver/run_driver.h"

#include <cstdio>

#include "driver/family_store.h"
#include "driver/read_input.h"
#include "driver/run_parameters.h"
#include "haplo/reconstruction.h"
#include "numeric/run_stop.h"
#include "numeric/uniform_random.h"

namespace hapshare {

namespace {

// Positions count from marker 1: the sharing lengths of the test are
// distances from the first marker's position.
void make_positions_relative(dvector& position, int marker_count) {
    for (int i = 2; i <= marker_count; ++i) position[i] = position[i] - position[1];
    position[1] = 0;
}

void wait_for_enter() {
    std::printf("DONE\n Press Enter to continue\n");
    std::fflush(stdout);
    (void)std::getchar();  // returns at once at the end of input
}

}  // namespace

int run_hapshare() {
    try {
        random_state random;  // seeded 13, 11, 3; advanced only by the test
        run_parameters params;
        family_store store;
        read_input(params, store);
        make_positions_relative(params.position, params.marker_count);
        if (params.trait_mode == 0) centre_traits(store);
        reconstruct_haplotypes(params, store);
        (void)random;
        wait_for_enter();
        return 0;
    } catch (const run_stop& stop) {
        return report_run_stop(stop);
    }
}

}  // namespace hapshare
