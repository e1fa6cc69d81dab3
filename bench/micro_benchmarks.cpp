// Google Benchmark micro-benchmarks of the hot kernels: the group EM, the
// fast family scores (below 64 markers and the chunked path beyond), the
// replicates (four-wide and portable sums), the draws' side of one half
// (floating-point and integer), and the thread team's cost per job, on
// generated inputs of a few sizes, on one thread and on several.
//   build/hapshare-micro-benchmarks [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver/family_store.h"
#include "haplo/group_em.h"
#include "numeric/sign_draws.h"
#include "numeric/uniform_random.h"
#include "numeric/work_team.h"
#include "sharing/fast_family_scores.h"
#include "sharing/permutation_test.h"
#include "sharing/transmission.h"

namespace hapshare {
namespace {

struct lcg {
    std::uint64_t state = 1;
    int below(int n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
    }
};

// F families of 1 to 4 groups over H haplotypes.
family_group_lists random_groups(int families, int haplotypes) {
    lcg random;
    family_group_lists lists(static_cast<std::size_t>(families) + 1);
    for (int f = 1; f <= families; ++f)
        for (int g = 0, n = 1 + random.below(4); g < n; ++g)
            lists[static_cast<std::size_t>(f)].push_back({1 + random.below(haplotypes), 1 + random.below(haplotypes),
                                                          1 + random.below(haplotypes), 1 + random.below(haplotypes)});
    return lists;
}

// Arguments: families, haplotypes, threads.
void group_em_benchmark(benchmark::State& state) {
    const int families = static_cast<int>(state.range(0)), haplotypes = static_cast<int>(state.range(1));
    work_team team(static_cast<int>(state.range(2)));
    const em_families em = make_em_families(random_groups(families, haplotypes));
    std::FILE* quiet = std::fopen("/dev/null", "w");
    for (auto _ : state) benchmark::DoNotOptimize(group_em(1.0 / haplotypes, haplotypes, em, quiet, &team).frequency[1]);
    std::fclose(quiet);
}
BENCHMARK(group_em_benchmark)
    ->Args({500, 50, 1})
    ->Args({2000, 200, 1})
    ->Args({5000, 16, 1})
    ->Args({5000, 16, 4})
    ->Unit(benchmark::kMillisecond);

// Phased families whose parents carry haplotypes from a pool of `pool` of M
// markers; every child one of each parent's. With `related`, the pool's
// haplotypes are one haplotype with a tenth of its alleles redrawn, so that
// pairs agree over stretches, as linkage makes real ones.
family_store phased_store(int families, int markers, int pool, bool related = false) {
    lcg random;
    std::vector<int> ancestor;
    for (int j = 0; j < markers; ++j) ancestor.push_back(random.below(2));
    std::vector<std::vector<int>> haplotypes(static_cast<std::size_t>(pool));
    for (auto& h : haplotypes)
        for (int j = 0; j < markers; ++j)
            h.push_back(related && random.below(10) != 0 ? ancestor[static_cast<std::size_t>(j)] : random.below(2));
    family_store s;
    s.family_count = families;
    s.child_count = int_vector(1, families);
    for (int f = 1; f <= families; ++f) s.child_count[f] = 2 + random.below(2);
    s.max_children = 3;
    allocate_family_arrays(s, markers);
    for (int f = 1; f <= families; ++f) {
        const auto& fa = haplotypes[static_cast<std::size_t>(random.below(pool))];
        const auto& fb = haplotypes[static_cast<std::size_t>(random.below(pool))];
        const auto& ma = haplotypes[static_cast<std::size_t>(random.below(pool))];
        const auto& mb = haplotypes[static_cast<std::size_t>(random.below(pool))];
        for (int j = 1; j <= markers; ++j) {
            s.father_a[f][j] = fa[static_cast<std::size_t>(j) - 1];
            s.father_b[f][j] = fb[static_cast<std::size_t>(j) - 1];
            s.mother_a[f][j] = ma[static_cast<std::size_t>(j) - 1];
            s.mother_b[f][j] = mb[static_cast<std::size_t>(j) - 1];
        }
        for (int c = 1; c <= s.child_count[f]; ++c) {
            const bool father_first = random.below(2) == 0, mother_first = random.below(2) == 0;
            for (int j = 1; j <= markers; ++j) {
                s.child_a[f][c][j] = father_first ? s.father_a[f][j] : s.father_b[f][j];
                s.child_b[f][c][j] = mother_first ? s.mother_a[f][j] : s.mother_b[f][j];
            }
            s.trait[f][c] = random.below(2001) / 1000.0 - 1;
        }
    }
    return s;
}

dvector positions(int markers) {
    dvector p(1, markers);
    for (int j = 1; j <= markers; ++j) p[j] = 0.01 * (j - 1);
    return p;
}

// Arguments: families, markers, pool of haplotypes (related ones from 64
// markers on), threads.
void family_scores_benchmark(benchmark::State& state) {
    const int families = static_cast<int>(state.range(0)), markers = static_cast<int>(state.range(1));
    const family_store store = phased_store(families, markers, static_cast<int>(state.range(2)), markers >= 64);
    work_team team(static_cast<int>(state.range(3)));
    transmission_arrays haplotypes = make_transmission_arrays(families, store.max_children, markers);
    find_transmissions(store, markers, "generated", haplotypes);
    child_sharing_sums share = make_child_sharing_sums(families, store.max_children);
    family_scores scores = make_family_scores(markers, families);
    const dvector position = positions(markers);
    for (auto _ : state) {
        compute_family_scores_fast(store, haplotypes, position, markers, share, scores, &team);
        benchmark::DoNotOptimize(scores.paternal[1][1]);
    }
}
BENCHMARK(family_scores_benchmark)
    ->Args({500, 20, 100, 1})
    ->Args({2000, 40, 100, 1})
    ->Args({2000, 200, 1000, 1})
    ->Args({2000, 200, 1000, 4})
    ->Unit(benchmark::kMillisecond);

// Arguments: families, markers, four-wide (1) or portable (0), threads.
void replicates_benchmark(benchmark::State& state) {
    const int families = static_cast<int>(state.range(0)), markers = static_cast<int>(state.range(1));
    const int replicates = 1000;
    work_team team(static_cast<int>(state.range(3)));
    family_scores scores = make_family_scores(markers, families);
    lcg random;
    for (int i = 1; i <= markers; ++i)
        for (int j = 1; j <= families; ++j) {
            scores.paternal[i][j] = random.below(2001) / 1000.0 - 1;
            scores.maternal[i][j] = random.below(2001) / 1000.0 - 1;
        }
    permutation_arrays arrays = make_permutation_arrays(markers, replicates, families, team.size());
    arrays.wide = arrays.wide && state.range(2) == 1;
    state.SetLabel(arrays.wide ? "four-wide" : "portable");
    for (auto _ : state) {
        random_state generator;
        draw_replicates(scores, families, markers, replicates, generator, arrays, nullptr, &team);
        benchmark::DoNotOptimize(arrays.replicate_statistic[1][1]);
    }
    state.SetItemsProcessed(state.iterations() * families * markers * replicates);
}
BENCHMARK(replicates_benchmark)
    ->Args({500, 20, 1, 1})
    ->Args({2000, 40, 0, 1})
    ->Args({2000, 40, 1, 1})
    ->Args({2000, 40, 1, 4})
    ->Args({2000, 200, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The sides of one half of 2 x 4000 draws (one replicate's signs at 4000
// families): from the floating-point values, and by the integer test on the
// tables, four-wide and portable.
void float_signs_benchmark(benchmark::State& state) {
    constexpr int pairs = 4000;
    std::vector<double> values(2 * pairs);
    std::vector<unsigned char> out(pairs);
    random_state random;
    for (auto _ : state) {
        uniform_random_fill(random, values.data(), 2 * pairs);
        for (int q = 0; q < pairs; ++q)
            out[static_cast<std::size_t>(q)] = static_cast<unsigned char>((values[2 * static_cast<std::size_t>(q)] >= 0.5) |
                                                                         (values[2 * static_cast<std::size_t>(q) + 1] >= 0.5) << 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * pairs);
}
BENCHMARK(float_signs_benchmark);

void integer_signs_benchmark(benchmark::State& state) {
    constexpr int pairs = 4000;
    std::vector<unsigned char> out(pairs);
    half_draw_tables tables = make_half_draw_tables(random_state{});
    tables.wide = tables.wide && state.range(0) == 1;
    half_draw_cursor cursor;
    for (auto _ : state) {
        draw_half_pairs(tables, cursor, pairs, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * pairs);
    state.SetLabel(tables.wide ? "four-wide" : "portable");
}
BENCHMARK(integer_signs_benchmark)->Arg(0)->Arg(1);

// What a job of 64 empty indices costs a team of N threads: the floor under
// the EM's and the joins' steps.
void team_job_benchmark(benchmark::State& state) {
    work_team team(static_cast<int>(state.range(0)));
    std::vector<int> out(64 * 16);
    for (auto _ : state) team.run(64, [&](int i, int) { out[static_cast<std::size_t>(16 * i)] = i; });
    benchmark::DoNotOptimize(out.data());
}
BENCHMARK(team_job_benchmark)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hapshare

BENCHMARK_MAIN();
