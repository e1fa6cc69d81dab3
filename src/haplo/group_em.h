#pragma once
// Haplotype frequencies from the families' compatible groups (an EM over the
// groups' weights), the rule by which each family keeps its likely groups,
// and the end of a segment: the kept groups and the haplotypes they use.
#include <cstdio>
#include <vector>

#include "haplo/compatible_group.h"
#include "haplo/segment_view.h"
#include "numeric/index_arrays.h"
#include "numeric/work_team.h"

namespace hapshare {

inline constexpr int group_limit = 100;                // most groups a family keeps
inline constexpr double keep_share = 1.0 / group_limit;  // share of the family's weight a kept group exceeds
inline constexpr double em_tolerance = 0.001;          // on the change of the log-likelihood
inline constexpr int em_iteration_limit = 200;

// Every family's groups as the EM holds them, in one block. Family f
// (1..F) carries the haplotypes haplotype[hap_first[f] .. hap_first[f + 1]),
// numbers 1..H, each once, in order of first use, and has the groups
// group[group_first[f] .. group_first[f + 1]), whose members are 1-based
// positions in that list. The EM touches only these haplotypes; every other
// one would add exact zeros.
struct em_families {
    std::vector<int> haplotype;
    std::vector<compatible_group> group;
    std::vector<std::size_t> hap_first{0, 0}, group_first{0, 0};  // [1..F + 1]; [0] unused

    int family_count() const { return static_cast<int>(hap_first.size()) - 2; }
    std::size_t haplotypes_of(int f) const {
        return hap_first[static_cast<std::size_t>(f) + 1] - hap_first[static_cast<std::size_t>(f)];
    }
    std::size_t groups_of(int f) const {
        return group_first[static_cast<std::size_t>(f) + 1] - group_first[static_cast<std::size_t>(f)];
    }
    const compatible_group* groups(int f) const { return group.data() + group_first[static_cast<std::size_t>(f)]; }
    const int* haplotypes(int f) const { return haplotype.data() + hap_first[static_cast<std::size_t>(f)]; }
};

// Builds em_families family by family from groups whose members are the
// haplotype numbers 1..H.
class em_families_builder {
public:
    explicit em_families_builder(int haplotype_count);
    void add(const compatible_group& g);  // a group of the family in hand
    void close_family();                  // the next group opens the next family
    em_families& families() { return out_; }

private:
    int position(int h);
    em_families out_;
    std::vector<int> local_;  // [h]: position of haplotype h in the family in hand
    std::vector<int> owner_;  // [h]: the family that set local_[h]
    int family_ = 1;
};

// Every family's groups ([1..F]; [0] unused) as em_families.
em_families make_em_families(const family_group_lists& groups);

// Families a thread takes at a time in the EM.
inline constexpr int em_block = 64;

struct em_result {
    dvector frequency;  // [1..H]
    int iterations = 0;
    bool converged = false;
};

// The group EM over H haplotypes and the families [1..F] of `families` ([0]
// unused): every frequency starts at `start_frequency` (1/H, or for joined
// haplotypes 1/(R x S), most of which no group carries). Each iteration sums,
// family after family, the group weights into shares of the haplotypes the
// groups carry (in group order, members in order), divides them by the
// family's total and adds them to the expected counts; families with a total
// of 0 add nothing. The M-step is (expected count / F) / 4. Stops when the
// log-likelihood changes by less than em_tolerance, else after
// em_iteration_limit iterations with the warning on `console`. With a team,
// the families' shares are formed side by side and added in family order, so
// the frequencies are the same doubles.
// An iteration is shared out only when it is large enough to pay for the
// threads' two meetings in it (small ones stay on the caller: an iteration
// over a few thousand groups takes tens of microseconds, and a thread that
// the system suspends would hold the others up for longer).
em_result group_em(double start_frequency, int haplotype_count, const em_families& families,
                   std::FILE* console = stdout, work_team* team = nullptr);

// The weights of family f's groups under `frequency` (indexed 1..H), into
// `weight` (resized to the groups).
void family_group_weights(const em_families& families, int f, ranged_view<const double> frequency,
                          std::vector<double>& weight);

// Which of a family's candidates survive, as 0-based candidate numbers in the
// order kept. `weight` lists the candidates' weights in candidate order; the
// candidates form a table of outer_count x inner_count in that order (outer
// index slower; a segment's groups are n x 1). Kept: every candidate whose
// share of the total (summed in candidate order) exceeds keep_share, in
// candidate order; when none does, the group_limit heaviest by index_reals,
// heaviest first, over the weights listed with the outer index fastest.
std::vector<int> keep_rule(const std::vector<double>& weight, int outer_count, int inner_count);

// The same into `kept`, with the fallback's working vectors in `scratch`
// (both reused from call to call).
struct keep_scratch {
    std::vector<double> listed;
    std::vector<int> order;
};
void keep_rule(const std::vector<double>& weight, int outer_count, int inner_count, std::vector<int>& kept,
               keep_scratch& scratch);

// A thread's working vectors for weighing a family's candidates and keeping
// them, reused from family to family.
struct keep_space {
    std::vector<double> weight;
    std::vector<int> kept;
    keep_scratch scratch;
};

// A segment's result: every family's kept groups ([1..F]; [0] unused) with
// members as 1-based positions in `haplotype_code`, the distinct codes they
// use in order of first use.
struct segment_result {
    std::vector<int> haplotype_code;
    family_group_lists groups;
};

// Runs the EM over the segment's groups (members are positions in `codes`,
// the segment's haplotype list), keeps each family's likely groups and lists
// the haplotypes they use. The EM's warning goes to `console`; a team, when
// given, shares out the families' work.
segment_result finish_segment(const std::vector<int>& codes, const family_group_lists& groups,
                              std::FILE* console = stdout, work_team* team = nullptr);

}  // namespace hapshare

namespace hapshare {

// After the last segment: a line for every segment and family (segments
// outer) that kept no group. The keep rule always keeps one, so this only
// reports a fault; the run goes on. `results` is [1..S]; [0] unused.
void check_kept_groups(const std::vector<segment_result>& results, std::FILE* console = stdout);

}  // namespace hapshare
