// Times every stage of one hapshare run, in process, on a ready-to-run
// directory (such as hapshare-simulate writes):
//
//   hapshare-stage-timing DIR [--threads N] [--reference]
//
// Prints one line per stage (input, reconstruction, merging, sharing,
// replicates) with its wall time on up to N threads (default 1; 0 for every
// core; a small run's stages take fewer, as in hapshare),
// then the peak memory of the process. With --reference it also times the
// straightforward sharing stage on the same phased families, checks that both
// give the same family scores bit for bit, and prints the ratio. Nothing is
// written.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/family_store.h"
#include "driver/read_input.h"
#include "driver/run_driver.h"
#include "driver/run_parameters.h"
#include "haplo/reconstruction.h"
#include "merge/merge_rare.h"
#include "numeric/run_stop.h"
#include "numeric/uniform_random.h"
#include "numeric/work_team.h"
#include "sharing/fast_family_scores.h"
#include "sharing/permutation_test.h"
#include "sharing/sharing_test.h"
#include "sharing/sharing_lengths.h"
#include "sharing/transmission.h"

namespace hapshare {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void report(const char* stage, double seconds) { std::printf("  %-28s %10.4f s\n", stage, seconds); }

bool same_bits(const matrix& a, const matrix& b, int rows, int columns) {
    for (int i = 1; i <= rows; ++i)
        if (std::memcmp(a.row_data(i), b.row_data(i), sizeof(double) * static_cast<std::size_t>(columns)) != 0)
            return false;
    return true;
}

int run(const char* directory, bool reference, int threads) {
    if (chdir(directory) != 0) {
        std::fprintf(stderr, "hapshare-stage-timing: cannot enter %s\n", directory);
        return 2;
    }
    run_parameters params;
    family_store store;
    random_state random;

    auto start = clock_type::now();
    read_input(params, store, threads);
    make_positions_relative(params.position, params.marker_count);
    if (params.trait_mode == 0) centre_traits(store);
    report("input", seconds_since(start));

    start = clock_type::now();
    // The stages get the threads hapshare gives them: small runs stay on one.
    const reconstruction_result reconstruction = reconstruct_haplotypes(
        params, store, nullptr, stdout, reconstruction_threads(threads, params, store.family_count));
    report("reconstruction", seconds_since(start));

    if (params.merge_switch == 1) {
        start = clock_type::now();
        merge_rare_haplotypes(params, store, reconstruction.report, threads);
        report("merging", seconds_since(start));
    }

    const int m = params.marker_count, f = store.family_count, r = params.replicate_count;
    work_team team(sharing_test_threads(threads, params, f));
    start = clock_type::now();
    transmission_arrays haplotypes = make_transmission_arrays(f, store.max_children, m);
    child_sharing_sums share = make_child_sharing_sums(f, store.max_children);
    family_scores scores = make_family_scores(m, f);
    find_transmissions(store, m, params.data_file, haplotypes, &team);
    compute_family_scores_fast(store, haplotypes, params.position, m, share, scores, &team);
    const double fast_seconds = seconds_since(start);
    report("sharing (fast)", fast_seconds);

    if (reference) {
        start = clock_type::now();
        family_scores straight = make_family_scores(m, f);
        compute_family_scores(store, haplotypes, params.position, m, share, straight);
        const double straight_seconds = seconds_since(start);
        report("sharing (straightforward)", straight_seconds);
        const bool same = same_bits(straight.paternal, scores.paternal, m, f) &&
                          same_bits(straight.maternal, scores.maternal, m, f);
        std::printf("  %-28s %10.1f x   (family scores %s)\n", "sharing speed-up", straight_seconds / fast_seconds,
                    same ? "identical bit for bit" : "DIFFER");
        if (!same) return 1;
    }

    start = clock_type::now();
    permutation_arrays arrays = make_permutation_arrays(m, r, f, team.size());
    dvector marker_pvalue(1, m);
    const double overall = permutation_test(scores, f, m, r, random, arrays, marker_pvalue, sharing_method::fast,
                                            nullptr, nullptr, &team);
    report("replicates", seconds_since(start));
    std::printf("  %-28s %10.6f\n", "overall p-value", overall);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  %-28s %10.1f MB\n", "peak memory", usage.ru_maxrss / 1024.0);
    return 0;
}

}  // namespace
}  // namespace hapshare

int main(int argc, char** argv) {
    bool reference = false;
    int threads = 1;
    bool good = argc >= 2;
    for (int i = 2; i < argc && good; ++i) {
        if (std::strcmp(argv[i], "--reference") == 0)
            reference = true;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            good = std::sscanf(argv[++i], "%d", &threads) == 1 && threads >= 0;
        else
            good = false;
    }
    if (!good) {
        std::fprintf(stderr, "usage: hapshare-stage-timing DIR [--threads N] [--reference]\n");
        return 2;
    }
    try {
        return hapshare::run(argv[1], reference, threads);
    } catch (const hapshare::run_stop& stop) {
        return hapshare::report_run_stop(stop);
    }
}
