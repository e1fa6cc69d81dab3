#include "haplo/ligation.h"

#include <algorithm>
#include <unordered_map>

#include "haplo/segment_haplotypes.h"
#include "numeric/coding.h"
#include "numeric/memory_budget.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

// Groups and haplotypes of a join's keep step worth a team's job.
constexpr double keep_units_per_job = 20000;

// The joined haplotypes that a join's candidates carry, numbered compactly in
// the order met. Joined haplotype (r, s) is r + (s - 1) x R, in 64 bits: R x S
// can pass 2^31 where the numbers in use stay few.
// A table of all R x S numbers when they are not many more than the members
// to number, a hash otherwise.
struct joined_numbering {
    joined_numbering(long long all, long long members) {
        if (all <= 4 * members + 1024) table.assign(static_cast<std::size_t>(all) + 1, 0);
    }
    std::vector<int> table;  // [x]: compact number, 0 for none yet
    std::unordered_map<long long, int> compact;
    std::vector<long long> joined;  // [compact number - 1]
    int number(long long x) {
        int& at = table.empty() ? compact[x] : table[static_cast<std::size_t>(x)];
        if (at == 0) {
            joined.push_back(x);
            at = static_cast<int>(joined.size());
        }
        return at;
    }
};

// Where a joined haplotype came from: running haplotype r of the join before
// and haplotype s of the segment joined.
struct joined_origin {
    int running;
    int segment;
};

// The running groups of every family in one block, family f's being
// group[first[f] .. first[f + 1]): a join writes them without a list of its
// own for every family.
struct running_groups {
    std::vector<compatible_group> group;
    std::vector<std::size_t> first;  // [0..F + 1]; first[0] = first[1] = 0

    int family_count() const { return static_cast<int>(first.size()) - 2; }
    std::size_t size_of(std::size_t f) const { return first[f + 1] - first[f]; }
    const compatible_group* of(std::size_t f) const { return group.data() + first[f]; }
};

running_groups as_running(const family_group_lists& groups) {
    running_groups out;
    out.first.assign(groups.size() + 1, 0);
    for (std::size_t f = 1; f < groups.size(); ++f) out.first[f + 1] = out.first[f] + groups[f].size();
    out.group.reserve(out.first.back());
    for (std::size_t f = 1; f < groups.size(); ++f) out.group.insert(out.group.end(), groups[f].begin(), groups[f].end());
    return out;
}

family_group_lists as_lists(const running_groups& groups) {
    family_group_lists out(static_cast<std::size_t>(groups.family_count()) + 1);
    for (std::size_t f = 1; f < out.size(); ++f) out[f].assign(groups.of(f), groups.of(f) + groups.size_of(f));
    return out;
}

// The running haplotypes are not written out join by join (which would copy
// every covered marker again at every join); each join records where its
// haplotypes came from, and the rows are decoded once, after the last join.
struct join_state {
    int count = 0;  // R
    running_groups groups;
    std::vector<std::vector<joined_origin>> origin;  // [j]: the haplotypes of segment j's join, [0, 1] unused
};

void normalise(dvector& frequency, int count) {
    double sum = 0;
    for (int i = 1; i <= count; ++i) sum += frequency[i];
    for (int i = 1; i <= count; ++i) frequency[i] = frequency[i] / sum;
}

// Joins segment `next` onto the running state. On the last join `frequency`
// receives the EM frequencies of the new running haplotypes. The numbering of
// the joined haplotypes follows the families in order. A join's work is a
// few microseconds a family: only an EM and a keep step large enough to pay
// for it are shared out on the team.
void join_segment(join_state& state, const segment_result& next, dvector* frequency, std::FILE* console,
                  work_team* team) {
    const long long r_count = state.count;
    const long long s_count = static_cast<long long>(next.haplotype_code.size());
    const int family_count = state.groups.family_count();
    const std::size_t family_end = static_cast<std::size_t>(family_count) + 1;

    // Candidates: running group k outer, next-segment group k2 inner; like
    // members join with like. The candidates, their EM records, weights and
    // the numbering of the joined haplotypes are claimed in the run's ledger
    // first.
    // Family f's candidates will be candidate_first[f] onwards.
    std::vector<std::size_t> candidate_first(family_end + 1, 0);
    for (std::size_t f = 1; f < family_end; ++f)
        candidate_first[f + 1] = candidate_first[f] + state.groups.size_of(f) * next.groups[f].size();
    const std::size_t candidate_total = candidate_first.back();
    memory_claim working;
    if (!working.claim(candidate_total * (2 * sizeof(compatible_group) + sizeof(double) + 4 * 48)))
        run_error("allocation failure in haplotype reconstruction");
    const long long members = 4 * static_cast<long long>(candidate_total);
    joined_numbering numbering(r_count * s_count, members);
    // The candidates go straight into the EM's records, their members
    // numbered as met: families in order, candidates in order, members in
    // order.
    em_families_builder builder(static_cast<int>(std::min<long long>(members, r_count * s_count)));
    builder.families().group.reserve(candidate_total);
    builder.families().haplotype.reserve(4 * candidate_total);
    builder.families().hap_first.reserve(family_end + 1);
    builder.families().group_first.reserve(family_end + 1);
    for (std::size_t f = 1; f < family_end; ++f) {
        const auto joined = [&](int r, int s) { return numbering.number(r + (s - 1) * r_count); };
        const compatible_group* running = state.groups.of(f);
        for (std::size_t k = 0, count = state.groups.size_of(f); k < count; ++k) {
            const compatible_group& a = running[k];
            for (const compatible_group& b : next.groups[f])
                builder.add({joined(a.father_1, b.father_1), joined(a.father_2, b.father_2),
                             joined(a.mother_1, b.mother_1), joined(a.mother_2, b.mother_2)});
        }
        builder.close_family();
    }
    em_families families = std::move(builder.families());
    const int used = static_cast<int>(numbering.joined.size());
    const em_result em = group_em(1.0 / static_cast<double>(r_count * s_count), used, families, console, team);

    // Each family keeps its candidates on its own (side by side when the join
    // is large enough), into its candidates' place in one block, which then
    // closes up.
    running_groups kept_groups;
    kept_groups.group.resize(candidate_total);
    std::vector<std::size_t> kept_count(family_end + 1, 0);
    work_team* keeping = team_for(team, static_cast<double>(families.group.size() + families.haplotype.size()),
                                  keep_units_per_job);
    auto spaces = make_worker_spaces<keep_space>(keeping);
    for_each_item(keeping, 1, family_count, em_block, [&](int f, int worker) {
        keep_space& space = spaces[static_cast<std::size_t>(worker)].value;
        family_group_weights(families, f, em.frequency, space.weight);
        keep_rule(space.weight, static_cast<int>(state.groups.size_of(static_cast<std::size_t>(f))),
                  static_cast<int>(next.groups[static_cast<std::size_t>(f)].size()), space.kept, space.scratch);
        const int* haplotype = families.haplotypes(f);
        const compatible_group* group = families.groups(f);
        const auto compact = [&](int local) { return haplotype[local - 1]; };
        compatible_group* out = kept_groups.group.data() + candidate_first[static_cast<std::size_t>(f)];
        for (const int c : space.kept) {
            const compatible_group& g = group[c];
            *out++ = {compact(g.father_1), compact(g.father_2), compact(g.mother_1), compact(g.mother_2)};
        }
        kept_count[static_cast<std::size_t>(f)] = space.kept.size();
    });
    families = {};
    // Closing up moves every family's kept groups down to where the ones
    // before end, never onto groups still to be moved.
    kept_groups.first.assign(family_end + 1, 0);
    for (std::size_t f = 1; f < family_end; ++f) {
        kept_groups.first[f + 1] = kept_groups.first[f] + kept_count[f];
        const auto from = kept_groups.group.begin() + static_cast<std::ptrdiff_t>(candidate_first[f]);
        std::copy(from, from + static_cast<std::ptrdiff_t>(kept_count[f]),
                  kept_groups.group.begin() + static_cast<std::ptrdiff_t>(kept_groups.first[f]));
    }
    kept_groups.group.resize(kept_groups.first.back());

    const std::vector<int> in_use = renumber_by_first_use(kept_groups.group);
    const int new_count = static_cast<int>(in_use.size());
    std::vector<joined_origin>& origin = state.origin.emplace_back(static_cast<std::size_t>(new_count));
    for (int i = 1; i <= new_count; ++i) {
        const long long x = numbering.joined[static_cast<std::size_t>(in_use[static_cast<std::size_t>(i) - 1]) - 1];
        const long long s = (x - 1) / r_count + 1;
        origin[static_cast<std::size_t>(i) - 1] = {static_cast<int>(x - (s - 1) * r_count), static_cast<int>(s)};
    }
    if (frequency != nullptr) {
        *frequency = dvector(1, new_count);
        for (int i = 1; i <= new_count; ++i) (*frequency)[i] = em.frequency[in_use[static_cast<std::size_t>(i) - 1]];
    }
    state.count = new_count;
    state.groups = std::move(kept_groups);
}

}  // namespace

final_haplotypes ligate_segments(const std::vector<segment_result>& results, const std::vector<segment_span>& spans,
                                 ranged_view<const int> allele_count, int marker_count, progress_meter* progress,
                                 std::FILE* console, work_team* team,
                                 const std::function<work_team*(int)>* await_segment) {
    const int segment_count = static_cast<int>(results.size()) - 1;
    const auto await = [&](int s) {
        if (await_segment != nullptr) team = (*await_segment)(s);
    };
    await(1);
    join_state state;
    state.groups = as_running(results[1].groups);
    state.count = static_cast<int>(results[1].haplotype_code.size());
    state.origin.resize(2);

    final_haplotypes out;
    if (segment_count == 1) {
        out.frequency =
            group_em(1.0 / state.count, state.count, make_em_families(results[1].groups), console, team).frequency;
    } else {
        for (int j = 1; j <= segment_count - 1; ++j) {
            await(j + 1);
            show_progress(progress, "reconstruction: join", j, segment_count - 1);
            join_segment(state, results[static_cast<std::size_t>(j) + 1], j == segment_count - 1 ? &out.frequency : nullptr,
                         console, team);
        }
    }
    normalise(out.frequency, state.count);
    // Each final haplotype's row, segment by segment from the last back to
    // the first along the joins' records, copied from every segment's
    // haplotypes decoded once.
    std::vector<int_matrix> decoded(results.size());
    for (std::size_t s = 1; s < results.size(); ++s) {
        const std::vector<int>& codes = results[s].haplotype_code;
        const segment_span& span = spans[s];
        decoded[s] = int_matrix(1, std::max<int>(1, static_cast<int>(codes.size())), 1, span.marker_count);
        for (std::size_t c = 0; c < codes.size(); ++c)
            decode_haplotype(codes[c], decoded[s][static_cast<int>(c) + 1], span.marker_count,
                             segment_part(allele_count, span));
    }
    const auto copy_part = [&](std::size_t s, int code_position, ranged_view<int> row) {
        const ranged_view<const int> part = decoded[s][code_position];
        for (int j = 1; j <= spans[s].marker_count; ++j) row[spans[s].offset + j] = part[j];
    };
    out.rows = int_matrix(1, state.count, 1, marker_count);
    work_team* decoding = team_for(team, static_cast<double>(state.count) * marker_count, 1e6);
    for_each_item(decoding, 1, state.count, em_block, [&](int i, int) {
        int h = i;
        for (int s = segment_count; s >= 2; --s) {
            const joined_origin& o = state.origin[static_cast<std::size_t>(s)][static_cast<std::size_t>(h) - 1];
            copy_part(static_cast<std::size_t>(s), o.segment, out.rows[i]);
            h = o.running;
        }
        copy_part(1, h, out.rows[i]);
    });
    out.groups = as_lists(state.groups);
    return out;
}

}  // namespace hapshare
