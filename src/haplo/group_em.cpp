#include "haplo/group_em.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "haplo/segment_haplotypes.h"
#include "numeric/sorting.h"

namespace hapshare {

namespace {
ranged_view<const double> one_based(const std::vector<double>& v) { return {v.data(), 1, static_cast<int>(v.size())}; }
}  // namespace

em_family em_family_builder::build(const std::vector<compatible_group>& groups) {
    ++calls;
    em_family family;
    family.group.reserve(groups.size());
    const auto position = [&](int h) {
        const std::size_t i = static_cast<std::size_t>(h);
        if (i >= local.size()) {
            local.resize(i + 1 + i / 2);
            owner.resize(local.size(), 0);
        }
        if (owner[i] != calls) {
            owner[i] = calls;
            family.haplotype.push_back(h);
            local[i] = static_cast<int>(family.haplotype.size());
        }
        return local[i];
    };
    for (const compatible_group& g : groups)
        family.group.push_back({position(g.father_1), position(g.father_2), position(g.mother_1), position(g.mother_2)});
    return family;
}

std::vector<em_family> make_em_families(const family_group_lists& groups, work_team* team) {
    auto builders = make_worker_spaces<em_family_builder>(team);
    std::vector<em_family> families(groups.size());
    for_each_item(team, 1, static_cast<int>(groups.size()) - 1, em_block, [&](int f, int worker) {
        families[static_cast<std::size_t>(f)] =
            builders[static_cast<std::size_t>(worker)].value.build(groups[static_cast<std::size_t>(f)]);
    });
    return families;
}

em_result group_em(double start_frequency, int haplotype_count, const std::vector<em_family>& families,
                   std::FILE* console, work_team* team) {
    const int family_count = static_cast<int>(families.size()) - 1;
    em_result result;
    result.frequency = dvector(1, haplotype_count);
    dvector& frequency = result.frequency;
    for (int h = 1; h <= haplotype_count; ++h) frequency[h] = start_frequency;

    // Each family's shares divided by its total, and the log of the total,
    // are formed side by side. Each haplotype's expected count then adds, in
    // family order, the shares of the families that carry it, so it is the
    // same double as when the families add theirs one after the other; a
    // family whose total is not positive leaves +0 in its place, which adds
    // nothing (the counts never hold -0).
    std::vector<std::size_t> first(static_cast<std::size_t>(family_count) + 2, 0);
    for (int f = 1; f <= family_count; ++f)
        first[static_cast<std::size_t>(f) + 1] = first[static_cast<std::size_t>(f)] + families[static_cast<std::size_t>(f)].haplotype.size();
    std::vector<double> contribution(first.back());
    std::vector<double> log_total(static_cast<std::size_t>(family_count) + 1);
    std::vector<char> positive(static_cast<std::size_t>(family_count) + 1);
    // carrier[carried[h - 1] .. carried[h] - 1]: where haplotype h's shares lie,
    // families in order.
    std::vector<std::size_t> carried(static_cast<std::size_t>(haplotype_count) + 1, 0);
    for (int f = 1; f <= family_count; ++f)
        for (const int h : families[static_cast<std::size_t>(f)].haplotype) ++carried[static_cast<std::size_t>(h)];
    for (std::size_t h = 1; h < carried.size(); ++h) carried[h] += carried[h - 1];
    std::vector<std::size_t> carrier(first.back());
    {
        std::vector<std::size_t> fill(carried.begin(), carried.end() - 1);
        for (int f = 1; f <= family_count; ++f) {
            const std::vector<int>& haplotype = families[static_cast<std::size_t>(f)].haplotype;
            for (std::size_t i = 0; i < haplotype.size(); ++i)
                carrier[fill[static_cast<std::size_t>(haplotype[i]) - 1]++] = first[static_cast<std::size_t>(f)] + i;
        }
    }
    struct family_scratch {
        std::vector<double> local_frequency, share;
    };
    auto scratch = make_worker_spaces<family_scratch>(team);
    // A segment has few haplotypes, each carried by many families: one or a
    // few haplotypes to a thread's turn.
    const int haplotype_block =
        team == nullptr ? haplotype_count : std::max(1, std::min(1024, haplotype_count / (4 * team->size())));

    double previous = 0;
    for (int iteration = 1; iteration <= em_iteration_limit; ++iteration) {
        for_each_item(team, 1, family_count, em_block, [&](int f, int worker) {
            const em_family& family = families[static_cast<std::size_t>(f)];
            std::vector<double>& local_frequency = scratch[static_cast<std::size_t>(worker)].value.local_frequency;
            std::vector<double>& share = scratch[static_cast<std::size_t>(worker)].value.share;
            const std::size_t n = family.haplotype.size();
            local_frequency.resize(n);
            for (std::size_t i = 0; i < n; ++i) local_frequency[i] = frequency[family.haplotype[i]];
            share.assign(n, 0.0);
            const ranged_view<const double> p = one_based(local_frequency);
            double total = 0;
            for (const compatible_group& g : family.group) {
                const double w = group_weight(g, p);
                total += w;
                share[static_cast<std::size_t>(g.father_1) - 1] += w;
                share[static_cast<std::size_t>(g.father_2) - 1] += w;
                share[static_cast<std::size_t>(g.mother_1) - 1] += w;
                share[static_cast<std::size_t>(g.mother_2) - 1] += w;
            }
            positive[static_cast<std::size_t>(f)] = total > 0;
            double* out = contribution.data() + first[static_cast<std::size_t>(f)];
            if (total > 0) {
                for (std::size_t i = 0; i < n; ++i) out[i] = share[i] / total;
                log_total[static_cast<std::size_t>(f)] = std::log(total);
            } else {
                for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
            }
        });
        // The expected counts and the M-step, haplotype by haplotype.
        for_each_item(team, 1, haplotype_count, haplotype_block, [&](int h, int) {
            double count = 0;
            for (std::size_t c = carried[static_cast<std::size_t>(h) - 1]; c < carried[static_cast<std::size_t>(h)]; ++c)
                count += contribution[carrier[c]];
            frequency[h] = count / family_count / 4;
        });
        double log_likelihood = 0;
        for (int f = 1; f <= family_count; ++f)
            if (positive[static_cast<std::size_t>(f)]) log_likelihood += log_total[static_cast<std::size_t>(f)];
        result.iterations = iteration;
        if (std::fabs(log_likelihood - previous) < em_tolerance) {
            result.converged = true;
            return result;
        }
        previous = log_likelihood;
    }
    std::fputs("*WARNING* EM DOES NOT CONVERGE AFTER 200 ITERATIONS\n", console);
    return result;
}

std::vector<double> family_group_weights(const em_family& family, ranged_view<const double> frequency) {
    std::vector<double> local(family.haplotype.size());
    for (std::size_t i = 0; i < local.size(); ++i) local[i] = frequency[family.haplotype[i]];
    std::vector<double> weight;
    weight.reserve(family.group.size());
    for (const compatible_group& g : family.group) weight.push_back(group_weight(g, one_based(local)));
    return weight;
}

std::vector<int> keep_rule(const std::vector<double>& weight, int outer_count, int inner_count) {
    const int n = static_cast<int>(weight.size());
    double total = 0;
    for (const double w : weight) total += w;
    std::vector<int> kept;
    if (total > 0)
        for (int c = 0; c < n; ++c)
            if (weight[static_cast<std::size_t>(c)] / total > keep_share) kept.push_back(c);
    if (!kept.empty()) return kept;

    // Fallback: number candidate (k, k2) as k + (k2 - 1) x outer_count.
    std::vector<double> listed(static_cast<std::size_t>(n));
    for (int k = 1; k <= outer_count; ++k)
        for (int k2 = 1; k2 <= inner_count; ++k2)
            listed[static_cast<std::size_t>(k + (k2 - 1) * outer_count) - 1] =
                weight[static_cast<std::size_t>((k - 1) * inner_count + (k2 - 1))];
    std::vector<int> order(static_cast<std::size_t>(n));
    index_reals(one_based(listed), ranged_view<int>(order.data(), 1, n), n);
    for (int i = n; i >= 1 && i > n - group_limit; --i) {
        const int number = order[static_cast<std::size_t>(i) - 1];
        const int k2 = (number - 1) / outer_count + 1;
        const int k = number - (k2 - 1) * outer_count;
        kept.push_back((k - 1) * inner_count + (k2 - 1));
    }
    return kept;
}

segment_result finish_segment(const std::vector<int>& codes, const family_group_lists& groups, std::FILE* console,
                              work_team* team) {
    const int haplotype_count = static_cast<int>(codes.size());
    const std::vector<em_family> families = make_em_families(groups, team);
    const em_result em = group_em(1.0 / haplotype_count, haplotype_count, families, console, team);

    segment_result result;
    result.groups.resize(groups.size());
    for_each_item(team, 1, static_cast<int>(groups.size()) - 1, em_block, [&](int f, int) {
        const std::vector<compatible_group>& candidates = groups[static_cast<std::size_t>(f)];
        const int n = static_cast<int>(candidates.size());
        const std::vector<int> kept =
            keep_rule(family_group_weights(families[static_cast<std::size_t>(f)], em.frequency), n, 1);
        auto& out = result.groups[static_cast<std::size_t>(f)];
        for (const int c : kept) {
            const compatible_group& g = candidates[static_cast<std::size_t>(c)];
            const auto code = [&](int position) { return codes[static_cast<std::size_t>(position) - 1]; };
            out.push_back({code(g.father_1), code(g.father_2), code(g.mother_1), code(g.mother_2)});
        }
    });
    result.haplotype_code = renumber_by_first_use(result.groups);
    return result;
}

}  // namespace hapshare

namespace hapshare {

void check_kept_groups(const std::vector<segment_result>& results, std::FILE* console) {
    for (std::size_t s = 1; s < results.size(); ++s)
        for (std::size_t f = 1; f < results[s].groups.size(); ++f)
            if (results[s].groups[f].empty())
                std::fprintf(console, "ii=%d i=%d there is a typing error\n", static_cast<int>(s), static_cast<int>(f));
}

}  // namespace hapshare
