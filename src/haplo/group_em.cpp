#include "haplo/group_em.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "haplo/segment_haplotypes.h"
#include "numeric/sorting.h"

namespace hapshare {

namespace {
ranged_view<const double> one_based(const std::vector<double>& v) { return {v.data(), 1, static_cast<int>(v.size())}; }

// Groups and haplotypes of an EM iteration worth sharing out: 50 to 80
// microseconds of work on one thread, which fifteen threads do in 35 to 40,
// their two meetings included. A join's EM at 2,000 families and 40 markers
// (under 10,000) gains nothing; at 200 markers, or at 5,000 families, its
// iterations take a third less.
constexpr double em_units_per_job = 12000;
}  // namespace

em_families_builder::em_families_builder(int haplotype_count)
    : local_(static_cast<std::size_t>(haplotype_count) + 1, 0), owner_(local_.size(), 0) {}

int em_families_builder::position(int h) {
    const std::size_t i = static_cast<std::size_t>(h);
    if (owner_[i] != family_) {
        owner_[i] = family_;
        out_.haplotype.push_back(h);
        local_[i] = static_cast<int>(out_.haplotype.size() - out_.hap_first.back());
    }
    return local_[i];
}

void em_families_builder::add(const compatible_group& g) {
    out_.group.push_back({position(g.father_1), position(g.father_2), position(g.mother_1), position(g.mother_2)});
}

void em_families_builder::close_family() {
    out_.hap_first.push_back(out_.haplotype.size());
    out_.group_first.push_back(out_.group.size());
    ++family_;
}

em_families make_em_families(const family_group_lists& groups) {
    int highest = 0;
    std::size_t group_count = 0;
    for (std::size_t f = 1; f < groups.size(); ++f) {
        group_count += groups[f].size();
        for (const compatible_group& g : groups[f])
            highest = std::max({highest, g.father_1, g.father_2, g.mother_1, g.mother_2});
    }
    em_families_builder builder(highest);
    builder.families().group.reserve(group_count);
    builder.families().haplotype.reserve(4 * group_count);
    for (std::size_t f = 1; f < groups.size(); ++f) {
        for (const compatible_group& g : groups[f]) builder.add(g);
        builder.close_family();
    }
    return std::move(builder.families());
}

namespace {

// Family f's group weights summed, in group order, into the shares of the
// haplotypes it carries (share[i] for haplotype[i], members in order), under
// `frequency`; `local` holds the family's frequencies. Returns the total.
inline double family_shares(const em_families& families, int f, const dvector& frequency, double* local,
                            double* share) {
    const std::size_t n = families.haplotypes_of(f);
    const int* haplotype = families.haplotypes(f);
    for (std::size_t i = 0; i < n; ++i) {
        local[i] = frequency[haplotype[i]];
        share[i] = 0.0;
    }
    const ranged_view<const double> p(local, 1, static_cast<int>(n));
    const compatible_group* group = families.groups(f);
    double total = 0;
    for (std::size_t k = 0, count = families.groups_of(f); k < count; ++k) {
        const compatible_group& g = group[k];
        const double w = group_weight(g, p);
        total += w;
        share[g.father_1 - 1] += w;
        share[g.father_2 - 1] += w;
        share[g.mother_1 - 1] += w;
        share[g.mother_2 - 1] += w;
    }
    return total;
}

// One EM iteration on the calling thread: family after family, each share
// divided by the family's total goes straight onto its haplotype's expected
// count, which so adds its families' shares in family order, as the shared
// form does. Returns the log-likelihood, summed in family order.
double em_step_on_caller(const em_families& families, dvector& frequency, std::vector<double>& count,
                         std::vector<double>& scratch) {
    const int family_count = families.family_count();
    std::fill(count.begin(), count.end(), 0.0);
    double* local = scratch.data();
    double* share = local + scratch.size() / 2;
    double log_likelihood = 0;
    for (int f = 1; f <= family_count; ++f) {
        const double total = family_shares(families, f, frequency, local, share);
        if (total > 0) {
            const std::size_t n = families.haplotypes_of(f);
            const int* haplotype = families.haplotypes(f);
            for (std::size_t i = 0; i < n; ++i) count[static_cast<std::size_t>(haplotype[i])] += share[i] / total;
            log_likelihood += std::log(total);
        }
    }
    for (std::size_t h = 1; h < count.size(); ++h) frequency[static_cast<int>(h)] = count[h] / family_count / 4;
    return log_likelihood;
}

}  // namespace

em_result group_em(double start_frequency, int haplotype_count, const em_families& families, std::FILE* console,
                   work_team* team) {
    const int family_count = families.family_count();
    em_result result;
    result.frequency = dvector(1, haplotype_count);
    dvector& frequency = result.frequency;
    for (int h = 1; h <= haplotype_count; ++h) frequency[h] = start_frequency;
    std::size_t widest = 0;
    for (int f = 1; f <= family_count; ++f) widest = std::max(widest, families.haplotypes_of(f));
    // Iterations of `step` (which returns the log-likelihood) until it
    // changes by less than the tolerance, else the warning; the frequencies
    // are left in `result`.
    const auto iterate = [&](const auto& step) {
        double previous = 0;
        for (int iteration = 1; iteration <= em_iteration_limit; ++iteration) {
            const double log_likelihood = step();
            result.iterations = iteration;
            if (std::fabs(log_likelihood - previous) < em_tolerance) {
                result.converged = true;
                return;
            }
            previous = log_likelihood;
        }
        std::fputs("*WARNING* EM DOES NOT CONVERGE AFTER 200 ITERATIONS\n", console);
    };
    work_team* shared =
        team_for(team, static_cast<double>(families.group.size() + families.haplotype.size()), em_units_per_job);
    if (shared == nullptr) {
        std::vector<double> count(static_cast<std::size_t>(haplotype_count) + 1), scratch(2 * widest);
        iterate([&] { return em_step_on_caller(families, frequency, count, scratch); });
        return result;
    }

    // Each family's shares divided by its total, and the log of the total,
    // lie beside its haplotypes (contribution[k] for haplotype[k]). Each
    // haplotype's expected count then adds, in family order, the shares of
    // the families that carry it, so it is the same double as when the
    // families add theirs one after the other; a family whose total is not
    // positive leaves +0 in its place, which adds nothing (the counts never
    // hold -0).
    const std::vector<int>& carried_by = families.haplotype;
    std::vector<double> contribution(carried_by.size());
    std::vector<double> log_total(static_cast<std::size_t>(family_count) + 1);
    std::vector<char> positive(static_cast<std::size_t>(family_count) + 1);
    // carrier[carried[h - 1] .. carried[h] - 1]: where haplotype h's shares lie,
    // families in order.
    std::vector<std::size_t> carried(static_cast<std::size_t>(haplotype_count) + 1, 0);
    for (const int h : carried_by) ++carried[static_cast<std::size_t>(h)];
    for (std::size_t h = 1; h < carried.size(); ++h) carried[h] += carried[h - 1];
    std::vector<std::size_t> carrier(carried_by.size());
    {
        std::vector<std::size_t> fill(carried.begin(), carried.end() - 1);
        for (std::size_t k = 0; k < carried_by.size(); ++k)
            carrier[fill[static_cast<std::size_t>(carried_by[k]) - 1]++] = k;
    }
    auto scratch = make_worker_spaces(shared, std::vector<double>(widest));
    // A segment has few haplotypes, each carried by many families: one or a
    // few haplotypes to a thread's turn.
    const int haplotype_block = std::max(1, std::min(1024, haplotype_count / (4 * shared->size())));

    iterate([&] {
        for_each_item(shared, 1, family_count, em_block, [&](int f, int worker) {
            const std::size_t n = families.haplotypes_of(f);
            double* share = contribution.data() + families.hap_first[static_cast<std::size_t>(f)];
            const double total =
                family_shares(families, f, frequency, scratch[static_cast<std::size_t>(worker)].value.data(), share);
            positive[static_cast<std::size_t>(f)] = total > 0;
            if (total > 0) {
                for (std::size_t i = 0; i < n; ++i) share[i] = share[i] / total;
                log_total[static_cast<std::size_t>(f)] = std::log(total);
            } else {
                for (std::size_t i = 0; i < n; ++i) share[i] = 0.0;
            }
        });
        // The expected counts and the M-step, haplotype by haplotype.
        for_each_item(shared, 1, haplotype_count, haplotype_block, [&](int h, int) {
            double count = 0;
            for (std::size_t c = carried[static_cast<std::size_t>(h) - 1]; c < carried[static_cast<std::size_t>(h)]; ++c)
                count += contribution[carrier[c]];
            frequency[h] = count / family_count / 4;
        });
        double log_likelihood = 0;
        for (int f = 1; f <= family_count; ++f)
            if (positive[static_cast<std::size_t>(f)]) log_likelihood += log_total[static_cast<std::size_t>(f)];
        return log_likelihood;
    });
    return result;
}

void family_group_weights(const em_families& families, int f, ranged_view<const double> frequency,
                          std::vector<double>& weight) {
    const std::size_t n = families.haplotypes_of(f);
    const int* haplotype = families.haplotypes(f);
    // The local frequencies, then the weights, in one vector.
    const std::size_t groups = families.groups_of(f);
    weight.resize(n + groups);
    for (std::size_t i = 0; i < n; ++i) weight[groups + i] = frequency[haplotype[i]];
    const ranged_view<const double> p(weight.data() + groups, 1, static_cast<int>(n));
    const compatible_group* group = families.groups(f);
    for (std::size_t k = 0; k < groups; ++k) weight[k] = group_weight(group[k], p);
    weight.resize(groups);
}

std::vector<int> keep_rule(const std::vector<double>& weight, int outer_count, int inner_count) {
    std::vector<int> kept;
    keep_scratch scratch;
    keep_rule(weight, outer_count, inner_count, kept, scratch);
    return kept;
}

void keep_rule(const std::vector<double>& weight, int outer_count, int inner_count, std::vector<int>& kept,
               keep_scratch& scratch) {
    const int n = static_cast<int>(weight.size());
    double total = 0;
    for (const double w : weight) total += w;
    kept.clear();
    if (total > 0)
        for (int c = 0; c < n; ++c)
            if (weight[static_cast<std::size_t>(c)] / total > keep_share) kept.push_back(c);
    if (!kept.empty()) return;

    // Fallback: number candidate (k, k2) as k + (k2 - 1) x outer_count.
    std::vector<double>& listed = scratch.listed;
    listed.resize(static_cast<std::size_t>(n));
    for (int k = 1; k <= outer_count; ++k)
        for (int k2 = 1; k2 <= inner_count; ++k2)
            listed[static_cast<std::size_t>(k + (k2 - 1) * outer_count) - 1] =
                weight[static_cast<std::size_t>((k - 1) * inner_count + (k2 - 1))];
    std::vector<int>& order = scratch.order;
    order.resize(static_cast<std::size_t>(n));
    index_reals(one_based(listed), ranged_view<int>(order.data(), 1, n), n);
    for (int i = n; i >= 1 && i > n - group_limit; --i) {
        const int number = order[static_cast<std::size_t>(i) - 1];
        const int k2 = (number - 1) / outer_count + 1;
        const int k = number - (k2 - 1) * outer_count;
        kept.push_back((k - 1) * inner_count + (k2 - 1));
    }
}

segment_result finish_segment(const std::vector<int>& codes, const family_group_lists& groups, std::FILE* console,
                              work_team* team) {
    const int haplotype_count = static_cast<int>(codes.size());
    const em_families families = make_em_families(groups);
    const em_result em = group_em(1.0 / haplotype_count, haplotype_count, families, console, team);

    segment_result result;
    result.groups.resize(groups.size());
    work_team* shared = team_for(team, static_cast<double>(families.group.size() + families.haplotype.size()),
                                 em_units_per_job);
    auto spaces = make_worker_spaces<keep_space>(shared);
    for_each_item(shared, 1, static_cast<int>(groups.size()) - 1, em_block, [&](int f, int worker) {
        keep_space& space = spaces[static_cast<std::size_t>(worker)].value;
        const std::vector<compatible_group>& candidates = groups[static_cast<std::size_t>(f)];
        const int n = static_cast<int>(candidates.size());
        family_group_weights(families, f, em.frequency, space.weight);
        keep_rule(space.weight, n, 1, space.kept, space.scratch);
        auto& out = result.groups[static_cast<std::size_t>(f)];
        out.reserve(space.kept.size());
        for (const int c : space.kept) {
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
