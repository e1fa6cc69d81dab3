#include "haplo/compatible_groups.h"

#include <algorithm>
#include <climits>
#include <string>

#include "haplo/message_text.h"
#include "numeric/coding.h"
#include "numeric/memory_budget.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

using allele_vector = std::vector<int>;  // [0] unused, markers 1..Ls

ranged_view<int> view(allele_vector& v) { return {v.data() + 1, 1, static_cast<int>(v.size()) - 1}; }

[[noreturn]] void too_many_groups(const segment_view& segment, int m) {
    stop_run(segment.label() + ", " + segment.family_label(m) +
             ": more than 2147483647 candidate haplotype groups; use a smaller segment_length\n");
}

// One first-child option of one combination: the parents' unordered
// genotypes (smaller and larger allele per marker), the child's genotype and
// the ambiguous markers, where father, mother and child carry the same
// heterozygous genotype.
struct first_child_option {
    allele_vector fl, fh, ml, mh, cl, ch;
    std::vector<int> ambiguous;  // increasing marker numbers v_1 < v_2 < ...
};

// Advances a mixed-radix counter (digit 1 fastest); the caller counts the
// steps, so the wrap after the last value is never used.
void advance(std::vector<int>& digit, const std::vector<int>& radix) {
    for (std::size_t j = 1; j < digit.size(); ++j) {
        if (++digit[j] < radix[j]) return;
        digit[j] = 0;
    }
}

// The first child's genotype options at every marker for the parental
// vectors of `o`: candidates as for a parent, kept when they fit the child's
// own alleles and the combination's parents.
void list_child_options(const segment_view& segment, int m, const first_child_option& o,
                        std::vector<std::vector<std::pair<int, int>>>& options) {
    const ranged_view<const int> ca = segment.child_a(m, 1), cb = segment.child_b(m, 1);
    for (int j = 1; j <= segment.marker_count(); ++j) {
        auto& here = options[static_cast<std::size_t>(j)];
        here.clear();
        const int k = segment.allele_count[j], a = ca[j], b = cb[j];
        const int z_from = a != -1 ? a : 0, z_to = a != -1 ? a : k - 1;
        for (int z = z_from; z <= z_to; ++z) {
            const int w_from = b != -1 ? b : (a == -1 ? z : 0), w_to = b != -1 ? b : k - 1;
            for (int w = w_from; w <= w_to; ++w)
                if (pair_fits_genotype(z, w, a, b) && mendelian_consistent(o.fl[j], o.fh[j], o.ml[j], o.mh[j], z, w))
                    here.emplace_back(std::min(z, w), std::max(z, w));
        }
        if (here.empty())
            stop_run(message_text("ii=%d there is a typing error in %dth family %dth marker\n", segment.number(), m, j));
    }
}

// The working vectors of for_each_option, kept from family to family so that
// their memory is had once per thread.
struct option_space {
    first_child_option o;
    std::vector<int> config_digit, config_radix, option_digit, option_radix;
    std::vector<std::vector<std::pair<int, int>>> options;
};

// Calls visit(option) for every combination of family m and every first-child
// option of it, in index order (marker 1 varying fastest in both).
template <class Visit>
void for_each_option(const segment_view& segment, const family_configurations& configs, int m, option_space& space,
                     Visit&& visit) {
    const int ls = segment.marker_count();
    const std::size_t size = static_cast<std::size_t>(ls) + 1;
    first_child_option& o = space.o;
    for (allele_vector* v : {&o.fl, &o.fh, &o.ml, &o.mh, &o.cl, &o.ch}) v->assign(size, 0);
    std::vector<int>& config_digit = space.config_digit;
    std::vector<int>& config_radix = space.config_radix;
    config_digit.assign(size, 0);
    config_radix.assign(size, 1);
    for (int j = 1; j <= ls; ++j) config_radix[static_cast<std::size_t>(j)] = configs.count(j);
    std::vector<std::vector<std::pair<int, int>>>& options = space.options;
    if (options.size() < size) options.resize(size);
    std::vector<int>& option_digit = space.option_digit;
    std::vector<int>& option_radix = space.option_radix;
    option_digit.assign(size, 0);
    option_radix.assign(size, 1);

    for (int x = 1; x <= configs.combination_count; ++x, advance(config_digit, config_radix)) {
        for (int j = 1; j <= ls; ++j) {
            const configuration& c = configs.at(j, config_digit[static_cast<std::size_t>(j)]);
            o.fl[j] = c.father_low, o.fh[j] = c.father_high, o.ml[j] = c.mother_low, o.mh[j] = c.mother_high;
        }
        list_child_options(segment, m, o, options);
        long long option_count = 1;
        for (int j = 1; j <= ls; ++j) {
            option_radix[static_cast<std::size_t>(j)] = static_cast<int>(options[static_cast<std::size_t>(j)].size());
            option_count *= option_radix[static_cast<std::size_t>(j)];
            // Every option makes at least one group.
            if (option_count > INT_MAX) too_many_groups(segment, m);
        }
        std::fill(option_digit.begin(), option_digit.end(), 0);
        for (long long y = 1; y <= option_count; ++y, advance(option_digit, option_radix)) {
            o.ambiguous.clear();
            for (int j = 1; j <= ls; ++j) {
                const auto [low, high] = options[static_cast<std::size_t>(j)][static_cast<std::size_t>(
                    option_digit[static_cast<std::size_t>(j)])];
                o.cl[j] = low, o.ch[j] = high;
                if (o.fl[j] != o.fh[j] && o.ml[j] != o.mh[j] && low != high && o.fl[j] == o.ml[j] && o.ml[j] == low &&
                    o.fh[j] == o.mh[j] && o.mh[j] == high)
                    o.ambiguous.push_back(j);
            }
            visit(o);
        }
    }
}

}  // namespace

// Step 3: the number of groups each family's options make, the sum of 2^A
// over its combinations and their first-child options, for all families
// before any group is made. Every marker's configuration, its first-child
// option and whether it is ambiguous depend on that marker alone, so the sum
// is the product over markers of (the sum over the marker's configurations
// and options of 2 when ambiguous, else 1), worked out without listing a
// single combination. It saturates just above 2^31 - 1, the most the groups
// can number.
long long family_group_capacity(const segment_view& segment, const family_configurations& configs, int m) {
    constexpr long long beyond = static_cast<long long>(INT_MAX) + 1;
    const ranged_view<const int> ca = segment.child_a(m, 1), cb = segment.child_b(m, 1);
    long long capacity = 1;
    for (int j = 1; j <= segment.marker_count(); ++j) {
        const int k = segment.allele_count[j], a = ca[j], b = cb[j];
        long long marker_sum = 0;
        for (int x = 0; x < configs.count(j); ++x) {
            const configuration& c = configs.at(j, x);
            const int z_from = a != -1 ? a : 0, z_to = a != -1 ? a : k - 1;
            for (int z = z_from; z <= z_to; ++z) {
                const int w_from = b != -1 ? b : (a == -1 ? z : 0), w_to = b != -1 ? b : k - 1;
                for (int w = w_from; w <= w_to; ++w) {
                    if (!pair_fits_genotype(z, w, a, b) ||
                        !mendelian_consistent(c.father_low, c.father_high, c.mother_low, c.mother_high, z, w))
                        continue;
                    const int low = std::min(z, w), high = std::max(z, w);
                    const bool ambiguous = c.father_low != c.father_high && c.mother_low != c.mother_high &&
                                           low != high && c.father_low == c.mother_low && c.mother_low == low &&
                                           c.father_high == c.mother_high && c.mother_high == high;
                    marker_sum += ambiguous ? 2 : 1;
                }
            }
            marker_sum = std::min(marker_sum, beyond);
        }
        capacity = marker_sum == 0 ? 0 : std::min(beyond, capacity > beyond / marker_sum ? beyond : capacity * marker_sum);
    }
    return capacity;
}

namespace {

// Every family's capacity, side by side on a team; a family with too many
// groups stops the run, the first in family order.
std::vector<int> group_capacities(const segment_view& segment, const std::vector<family_configurations>& configs,
                                  work_team* team) {
    std::vector<int> capacity(static_cast<std::size_t>(segment.family_count()) + 1, 0);
    for_each_item(team, 1, segment.family_count(), family_block, [&](int m, int) {
        const long long sum = family_group_capacity(segment, configs[static_cast<std::size_t>(m)], m);
        if (sum > INT_MAX) too_many_groups(segment, m);
        capacity[static_cast<std::size_t>(m)] = static_cast<int>(sum);
    });
    return capacity;
}

// What the segment's groups will take at the most, claimed before they are
// made. While they are made: every family's list (16 bytes a group), and
// beside it the thinning's decoded copy (4 Ls integers a group) and its
// survivors (up to twice their number while that list grows) of one family
// at a time, the largest with later children. Then, through the EM: the
// survivors, the EM's copy of them, their weights and the keep rule's sorted
// copy of them with its order, and the segment's
// haplotype list (at most four new codes a group, and no more than the
// segment's haplotypes can number) with its lookup table.
std::size_t groups_working_bytes(const segment_view& segment, const std::vector<int>& capacity) {
    std::size_t total = 0, largest_thinned = 0;
    for (int m = 1; m <= segment.family_count(); ++m) {
        const std::size_t groups = static_cast<std::size_t>(capacity[static_cast<std::size_t>(m)]);
        total += groups;
        if (segment.store.child_count[m] > 1) largest_thinned = std::max(largest_thinned, groups);
    }
    std::size_t haplotypes = 1;
    for (int j = 1; j <= segment.marker_count(); ++j)
        haplotypes = std::min<std::size_t>(haplotypes * static_cast<std::size_t>(segment.allele_count[j]), INT_MAX);
    const std::size_t codes = std::min(4 * total, haplotypes);
    const std::size_t group = sizeof(compatible_group);
    const std::size_t decoded = 4 * sizeof(int) * static_cast<std::size_t>(segment.marker_count());
    const std::size_t making = total * group + largest_thinned * (decoded + 2 * group);
    const std::size_t keeping = total * (2 * group + 2 * sizeof(double) + sizeof(int)) + codes * 48;
    return std::max(making, keeping);
}

// Stops the run, naming the family with the most groups, when the groups'
// working memory would not fit beside what the run holds.
void claim_groups_memory(const segment_view& segment, const std::vector<int>& capacity, memory_claim& claim) {
    const std::size_t bytes = groups_working_bytes(segment, capacity);
    if (claim.claim(bytes)) return;
    int largest = 1;
    long long total = 0;
    for (int m = 1; m <= segment.family_count(); ++m) {
        total += capacity[static_cast<std::size_t>(m)];
        if (capacity[static_cast<std::size_t>(m)] > capacity[static_cast<std::size_t>(largest)]) largest = m;
    }
    enumeration_too_large(segment, largest,
                          "its phase enumeration would hold " +
                              std::to_string(capacity[static_cast<std::size_t>(largest)]) +
                              " candidate haplotype groups (" + std::to_string(total) + " in the segment)",
                          bytes);
}

// The four haplotypes of a group as allele vectors.
struct group_haplotypes {
    allele_vector f1, f2, m1, m2;
};

// Step 4 for one option: the alleles each parent passed to the first child
// settle the phase at every marker except the ambiguous ones, which take
// each orientation in turn.
void add_option_groups(const first_child_option& o, ranged_view<const int> radix, group_haplotypes& h,
                       std::vector<compatible_group>& groups) {
    const int ls = radix.hi;
    for (int j = 1; j <= ls; ++j) {
        const int fl = o.fl[j], fh = o.fh[j], ml = o.ml[j], mh = o.mh[j], cl = o.cl[j], ch = o.ch[j];
        const auto forms = [cl, ch](int p, int q) { return (p == cl && q == ch) || (p == ch && q == cl); };
        int f1 = fh, f2 = fl, m1 = mh, m2 = ml;  // case 4
        if (forms(fl, ml)) f1 = fl, f2 = fh, m1 = ml, m2 = mh;
        else if (forms(fl, mh)) f1 = fl, f2 = fh, m1 = mh, m2 = ml;
        else if (forms(fh, ml)) f1 = fh, f2 = fl, m1 = ml, m2 = mh;
        h.f1[static_cast<std::size_t>(j)] = f1, h.f2[static_cast<std::size_t>(j)] = f2;
        h.m1[static_cast<std::size_t>(j)] = m1, h.m2[static_cast<std::size_t>(j)] = m2;
    }
    const int a_count = static_cast<int>(o.ambiguous.size());
    for (const int v : o.ambiguous) h.f1[v] = h.f2[v] = h.m1[v] = h.m2[v] = 0;
    const auto orient = [&](int v, int e) {
        const int a = o.cl[v], b = o.ch[v];
        const std::size_t i = static_cast<std::size_t>(v);
        if (e == 0) h.f1[i] = a, h.f2[i] = b, h.m1[i] = b, h.m2[i] = a;
        else h.f1[i] = b, h.f2[i] = a, h.m1[i] = a, h.m2[i] = b;
    };
    const auto store = [&] {
        groups.push_back({encode_haplotype(view(h.f1), ls, radix), encode_haplotype(view(h.f2), ls, radix),
                          encode_haplotype(view(h.m1), ls, radix), encode_haplotype(view(h.m2), ls, radix)});
    };
    const int t = int_power(2, a_count);
    if (t == 1) {
        store();
    } else if (int_vector_equal(view(h.f1), view(h.f2), ls) && int_vector_equal(view(h.m1), view(h.m2), ls)) {
        // Both parents homozygous off the ambiguous markers: flipping every
        // orientation gives the same group with the parents' roles swapped,
        // so v_1 stays in orientation 0.
        for (int g = 1; g <= t / 2; ++g) {
            orient(o.ambiguous[0], 0);
            for (int i = 2; i <= a_count; ++i) orient(o.ambiguous[static_cast<std::size_t>(i) - 1], ((g - 1) >> (i - 2)) & 1);
            store();
        }
    } else {
        for (int g = 1; g <= t; ++g) {
            for (int i = 1; i <= a_count; ++i) orient(o.ambiguous[static_cast<std::size_t>(i) - 1], ((g - 1) >> (i - 1)) & 1);
            store();
        }
    }
}

group_haplotypes make_group_haplotypes(int ls) {
    const std::size_t size = static_cast<std::size_t>(ls) + 1;
    return {allele_vector(size), allele_vector(size), allele_vector(size), allele_vector(size)};
}

// A family's groups decoded once into one block, for the checks and the
// thinning: haplotype r (0..3: father's first and second, mother's first and
// second) of group g at markers 1..Ls.
struct decoded_groups {
    std::vector<int> alleles;
    int ls = 0;
    ranged_view<const int> haplotype(std::size_t g, int r) const {
        return {alleles.data() + (4 * g + static_cast<std::size_t>(r)) * static_cast<std::size_t>(ls), 1, ls};
    }
};

void decode_groups(const std::vector<compatible_group>& groups, ranged_view<const int> radix,
                   const decoded_codes& listed, decoded_groups& d) {
    d.ls = radix.hi;
    const std::size_t size = static_cast<std::size_t>(d.ls);
    d.alleles.resize(groups.size() * 4 * size);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int codes[4] = {groups[g].father_1, groups[g].father_2, groups[g].mother_1, groups[g].mother_2};
        for (int r = 0; r < 4; ++r)
            decode_listed(listed, codes[r],
                          ranged_view<int>(d.alleles.data() + (4 * g + static_cast<std::size_t>(r)) * size, 1, d.ls),
                          radix);
    }
}

// Steps 5 and 7: every group must carry exactly each parent's typed alleles;
// the lines for the family's groups that do not (the run goes on). `which`
// lists the groups checked, as positions in `d`, numbered 1, 2, ... in the
// lines.
std::string parent_check_lines(const segment_view& segment, int m, const decoded_groups& d,
                               const std::vector<std::size_t>& which, const char* father_format,
                               const char* mother_format) {
    const int ls = segment.marker_count();
    std::string lines;
    for (std::size_t n = 0; n < which.size(); ++n) {
        const std::size_t g = which[n];
        const int number = static_cast<int>(n) + 1;
        if (!genotype_distance_within(d.haplotype(g, 0), d.haplotype(g, 1), segment.father_a(m), segment.father_b(m),
                                      ls, 0))
            lines += message_text(father_format, segment.number(), m, number);
        if (!genotype_distance_within(d.haplotype(g, 2), d.haplotype(g, 3), segment.mother_a(m), segment.mother_b(m),
                                      ls, 0))
            lines += message_text(mother_format, segment.number(), m, number);
    }
    return lines;
}

// Step 6 for one family: the groups (positions in `d`) that every later
// child fits with at most `tolerance` mismatches, the tolerance rising from 0
// until some group survives (at 2 Ls every group does).
void thin_by_children(const segment_view& segment, int m, const decoded_groups& d, std::size_t group_count,
                      std::vector<std::size_t>& survivors) {
    const int ls = segment.marker_count();
    survivors.clear();
    for (int tolerance = 0;; ++tolerance) {
        for (std::size_t g = 0; g < group_count; ++g) {
            const ranged_view<const int> f1 = d.haplotype(g, 0), f2 = d.haplotype(g, 1), m1 = d.haplotype(g, 2),
                                         m2 = d.haplotype(g, 3);
            bool survives = true;
            for (int c = 2; c <= segment.store.child_count[m] && survives; ++c) {
                const ranged_view<const int> a = segment.child_a(m, c), b = segment.child_b(m, c);
                survives = genotype_distance_within(f1, m1, a, b, ls, tolerance) ||
                           genotype_distance_within(f1, m2, a, b, ls, tolerance) ||
                           genotype_distance_within(f2, m1, a, b, ls, tolerance) ||
                           genotype_distance_within(f2, m2, a, b, ls, tolerance);
            }
            if (survives) survivors.push_back(g);
        }
        if (!survivors.empty()) return;
    }
}

// One thread's working space.
struct family_space {
    option_space options;
    group_haplotypes h;
    decoded_groups decoded;
    std::vector<std::size_t> all;        // 0, 1, 2, ...
    std::vector<std::size_t> survivors;  // of the thinning
};

}  // namespace

family_group_lists make_compatible_groups(const segment_view& segment,
                                          const std::vector<family_configurations>& configurations,
                                          std::FILE* console, memory_claim* working, work_team* team) {
    const int family_count = segment.family_count(), ls = segment.marker_count();
    const std::vector<int> capacity = group_capacities(segment, configurations, team);
    memory_claim held;
    claim_groups_memory(segment, capacity, held);

    family_group_lists groups(static_cast<std::size_t>(family_count) + 1);
    std::vector<std::string> first_check(groups.size()), second_check(groups.size());
    auto scratch = make_worker_spaces(team, family_space{{}, make_group_haplotypes(ls), {}, {}, {}});
    const decoded_codes listed = list_segment_codes(segment);

    // The steps after the capacities in order, each for every family before
    // the next: the groups, the first check, thinning by the later children,
    // the second check. A family's steps need only its own earlier ones.
    enum { making, first_lines, thinning, second_lines };
    const stage_failure failure =
        for_each_item_by_stage(team, 1, family_count, family_block, [&](int m, int worker, int& stage) {
            const std::size_t f = static_cast<std::size_t>(m);
            family_space& space = scratch[static_cast<std::size_t>(worker)].value;
            stage = making;
            std::vector<compatible_group>& list = groups[f];
            list.reserve(static_cast<std::size_t>(capacity[f]));
            for_each_option(segment, configurations[f], m, space.options, [&](const first_child_option& o) {
                add_option_groups(o, segment.allele_count, space.h, list);
            });
            if (list.empty()) stop_run(message_text("Typing error of Mendelian inconsistency in %dth family\n", m));
            stage = first_lines;
            decode_groups(list, segment.allele_count, listed, space.decoded);
            space.all.resize(list.size());
            for (std::size_t g = 0; g < list.size(); ++g) space.all[g] = g;
            first_check[f] = parent_check_lines(segment, m, space.decoded, space.all,
                                                "ii=%d 1error in %dth ffamily %dth com\n",
                                                "ii=%d 1error in %dth mfamily %dth com\n");
            stage = thinning;
            // With one child every group survives at tolerance 0, in order.
            const bool thinned = segment.store.child_count[m] > 1;
            if (thinned) thin_by_children(segment, m, space.decoded, list.size(), space.survivors);
            const std::vector<std::size_t>& survivors = thinned ? space.survivors : space.all;
            stage = second_lines;
            second_check[f] = parent_check_lines(segment, m, space.decoded, survivors,
                                                 "ii=%d error in %dth ffamily %dth com\n",
                                                 "ii=%d error in %dth mfamily %dth com\n");
            if (thinned) {
                // The survivors move down in place, in order (each to a place
                // at or before its own).
                for (std::size_t n = 0; n < survivors.size(); ++n) list[n] = list[survivors[n]];
                list.resize(survivors.size());
                // A list thinned to a small part of itself gives the rest back.
                if (list.capacity() > 2 * list.size() + 16) list.shrink_to_fit();
            }
        });
    // The lines of the steps done before a failure are printed, as they would
    // be one family after the other.
    const auto print_lines = [&](const std::vector<std::string>& lines, int stage) {
        if (failure.exception && failure.stage <= stage) std::rethrow_exception(failure.exception);
        for (const std::string& text : lines)
            if (!text.empty()) print_message(console, text);
    };
    print_lines(first_check, first_lines);
    print_lines(second_check, second_lines);
    if (failure.exception) std::rethrow_exception(failure.exception);
    if (working != nullptr) *working = std::move(held);
    return groups;
}

}  // namespace hapshare
