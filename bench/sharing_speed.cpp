// Times the sharing stage and the replicates, straightforward beside fast, on
// one generated set of phased families, and checks that both give the same
// doubles.
//
//   sharing_speed FAMILIES MIN_CHILDREN MAX_CHILDREN MARKERS REPLICATES [PANEL]
//
// Without PANEL every parental haplotype is drawn afresh (random alleles, all
// distinct: the slowest case for the fast path). With PANEL (a file of phased
// haplotypes, one per line of 0/1 characters after a '#' header line) founders
// carry real haplotypes over the panel's first MARKERS SNPs, as in real data.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/family_store.h"
#include "sharing/fast_family_scores.h"
#include "sharing/permutation_test.h"
#include "sharing/sharing_lengths.h"
#include "sharing/transmission.h"

namespace hapshare {
namespace {

// Settings of one run. main fills in every count and passes them on only when each is at least 1
// and max_children is not below min_children; the distributions and the 1-based loops below rely
// on that. An empty panel name selects random alleles.
struct setup {
    int families = 400, min_children = 2, max_children = 2, markers = 40, replicates = 1000;
    std::string panel;
};

// Keeps the first `markers` characters of each haplotype line, skipping empty lines and those that
// start with '#', wherever they stand. A file that cannot be opened yields no lines and so ends in
// the "no haplotypes" message. Both failures exit with 2, which keeps them apart from the 1 that
// run returns for differing results.
std::vector<std::string> read_panel(const std::string& file, int markers) {
    std::ifstream in(file);
    std::vector<std::string> panel;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') {
            // Tested before the cut, because substr would quietly return a shorter string and the
            // founders' rows would then be read past its end.
            if (static_cast<int>(line.size()) < markers) {
                std::fprintf(stderr, "%s: a haplotype has fewer than %d markers\n", file.c_str(), markers);
                std::exit(2);
            }
            panel.push_back(line.substr(0, static_cast<std::size_t>(markers)));
        }
    if (panel.empty()) {
        std::fprintf(stderr, "%s: no haplotypes\n", file.c_str());
        std::exit(2);
    }
    return panel;
}

// Builds the phased families from gen alone, so the order of the draws is part of the generated
// data: moving or adding one changes everything after it.
family_store make_families(const setup& s, std::mt19937& gen) {
    const int f_count = s.families, m = s.markers;
    const std::vector<std::string> panel = s.panel.empty() ? std::vector<std::string>{} : read_panel(s.panel, m);
    std::uniform_int_distribution<int> bit(0, 1), children(s.min_children, s.max_children);
    // With an empty panel, size() - 1 would wrap round to the largest size_t; the bound is 0
    // instead, and pick is then not called.
    std::uniform_int_distribution<std::size_t> pick(0, panel.empty() ? 0 : panel.size() - 1);
    std::normal_distribution<double> trait(0, 1);

    family_store store;
    store.family_count = f_count;
    store.child_count = int_vector(1, f_count);
    // The child counts and their maximum are settled first, since the arrays are allocated from
    // the store that holds them.
    for (int f = 1; f <= f_count; ++f) {
        store.child_count[f] = children(gen);
        store.max_children = std::max(store.max_children, store.child_count[f]);
    }
    allocate_family_arrays(store, m);
    // Fills one parental row. With a panel, a single haplotype is picked for the whole row, with
    // replacement, so founders can share one; without it, each marker gets its own random bit.
    // Rows count from 1 and strings from 0: marker 1 takes character 0, and '1' - '0' gives allele
    // 1.
    const auto draw = [&](ranged_view<int> row) {
        const std::string* h = panel.empty() ? nullptr : &panel[pick(gen)];
        for (int t = 1; t <= m; ++t) row[t] = h ? (*h)[static_cast<std::size_t>(t - 1)] - '0' : bit(gen);
    };
    for (int f = 1; f <= f_count; ++f) {
        draw(store.father_a[f]);
        draw(store.father_b[f]);
        draw(store.mother_a[f]);
        draw(store.mother_b[f]);
        for (int c = 1; c <= store.child_count[f]; ++c) {
            // A child takes one whole haplotype from each parent, without recombination, the
            // father's in child_a and the mother's in child_b.
            const ranged_view<const int> paternal = bit(gen) ? store.father_a[f] : store.father_b[f];
            const ranged_view<const int> maternal = bit(gen) ? store.mother_a[f] : store.mother_b[f];
            for (int t = 1; t <= m; ++t) {
                store.child_a[f][c][t] = paternal[t];
                store.child_b[f][c][t] = maternal[t];
            }
            store.trait[f][c] = trait(gen);
        }
    }
    return store;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Compares bit patterns rather than values: 0.0 and -0.0 count as different, while two NaNs with
// the same bits count as equal, which == would judge the other way round.
bool same_bits(const matrix& a, const matrix& b, int rows, int columns) {
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j)
            if (std::bit_cast<std::uint64_t>(a[i][j]) != std::bit_cast<std::uint64_t>(b[i][j])) return false;
    return true;
}

int run(const setup& s) {
    std::mt19937 gen(1);
    const family_store store = make_families(s, gen);
    const int f = s.families, m = s.markers, r = s.replicates;
    dvector position(1, m);
    // Steps of 0.001 to 0.03 keep the positions strictly increasing; a draw of 250, for instance,
    // adds 0.0025.
    for (int i = 2; i <= m; ++i) position[i] = position[i - 1] + std::uniform_int_distribution<int>(100, 3000)(gen) / 100000.0;

    transmission_arrays h = make_transmission_arrays(f, store.max_children, m);
    find_transmissions(store, m, "bench", h);
    long children = 0;
    for (int j = 1; j <= f; ++j) children += store.child_count[j];
    std::printf("%d families, %ld children, %d markers, %d replicates, %s haplotypes\n", f, children, m, r,
                s.panel.empty() ? "random" : "panel");

    child_sharing_sums share = make_child_sharing_sums(f, store.max_children);
    // Separate results for the two methods, so that the fast one cannot overwrite what it is
    // compared with.
    family_scores reference = make_family_scores(m, f), fast = make_family_scores(m, f);
    auto start = std::chrono::steady_clock::now();
    compute_family_scores(store, h, position, m, share, reference);
    const double reference_seconds = seconds_since(start);
    // The fast stage is short enough to take the best of a few runs.
    double fast_seconds = 1e300;
    for (int run = 0; run < 5; ++run) {
        start = std::chrono::steady_clock::now();
        compute_family_scores_fast(store, h, position, m, share, fast);
        fast_seconds = std::min(fast_seconds, seconds_since(start));
    }
    const bool scores_same = same_bits(reference.paternal, fast.paternal, m, f) &&
                             same_bits(reference.maternal, fast.maternal, m, f);
    std::printf("family scores: straightforward %.4f s, fast %.4f s (best of 5), ratio %.1f, %s\n", reference_seconds,
                fast_seconds, reference_seconds / fast_seconds, scores_same ? "identical" : "DIFFERENT");

    permutation_arrays a = make_permutation_arrays(m, r, f), b = make_permutation_arrays(m, r, f);
    random_state random_a, random_b;
    start = std::chrono::steady_clock::now();
    // Both replicate methods start from the reference scores, so a difference in the scores stage
    // does not carry over into this comparison.
    draw_replicates_reference(reference, f, m, r, random_a, a);
    const double replicates_reference_seconds = seconds_since(start);
    double replicates_fast_seconds = 1e300;
    for (int run = 0; run < 5; ++run) {
        // Each repeat starts again from the initial generator state, as random_a did. Otherwise
        // later repeats would continue the stream, and b would end up holding other replicates
        // than a. The reset stays outside the timed span.
        random_b = random_state{};
        start = std::chrono::steady_clock::now();
        draw_replicates(reference, f, m, r, random_b, b);
        replicates_fast_seconds = std::min(replicates_fast_seconds, seconds_since(start));
    }
    const bool replicates_same = same_bits(a.replicate_statistic, b.replicate_statistic, m, r);
    std::printf("replicates: straightforward %.4f s, fast %.4f s (best of 5), ratio %.1f, %s\n", replicates_reference_seconds,
                replicates_fast_seconds, replicates_reference_seconds / replicates_fast_seconds,
                replicates_same ? "identical" : "DIFFERENT");
    return scores_same && replicates_same ? 0 : 1;
}

}  // namespace
}  // namespace hapshare

int main(int argc, char** argv) {
    hapshare::setup s;
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s FAMILIES MIN_CHILDREN MAX_CHILDREN MARKERS REPLICATES [PANEL]\n", argv[0]);
        return 2;
    }
    s.families = std::atoi(argv[1]);
    s.min_children = std::atoi(argv[2]);
    s.max_children = std::atoi(argv[3]);
    s.markers = std::atoi(argv[4]);
    s.replicates = std::atoi(argv[5]);
    if (argc == 7) s.panel = argv[6];
    // atoi returns 0 for text that is not a number, so such an argument is refused here too.
    if (s.families < 1 || s.min_children < 1 || s.max_children < s.min_children || s.markers < 1 ||
        s.replicates < 1) {
        std::fprintf(stderr, "every count must be at least 1, MAX_CHILDREN at least MIN_CHILDREN\n");
        return 2;
    }
    return hapshare::run(s);
}
