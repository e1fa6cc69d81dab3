/*
 * Builds the whole simulated dataset in memory from options that already fit the panel.
 * simulate_families settles the window first, then the effect marker, and after that loops over
 * the families: founders copy panel haplotypes, children are transmitted from them, traits are
 * computed, a hidden effect marker is cut out and last of all alleles are blanked. That order
 * matters, because transmission and traits read the complete, untouched rows. The random choices
 * are spread over several streams made from one seed, so that a change in one part, such as the
 * missing rates, leaves the draws of the others alone.
 */
#include "simulate/families.h"

#include "driver/parameters_writer.h"
#include "simulate/random_stream.h"

namespace hapshare::simulate {

namespace {

// founder() copies `first` into allele_a and `second` into allele_b; for a founder the two rows
// carry no parental meaning.
struct haplotype_pair {
    int first, second;  // panel haplotype indices
};

haplotype_pair draw_founder(random_stream& r, const simulate_options& o, const haplotype_panel& panel) {
    const int haplotype_count = static_cast<int>(panel.haplotypes.size());
    if (o.founders == founder_draw::people) {
        // Haplotypes 2k and 2k+1 count as one person's: with 10 haplotypes the draw is 0..4, and
        // person 3 gives haplotypes 6 and 7.
        const int person = uniform_index(r, haplotype_count / 2);
        return {2 * person, 2 * person + 1};
    }
    // The two draws are independent, so a founder can get the same panel haplotype twice and be
    // homozygous at every marker.
    const int first = uniform_index(r, haplotype_count);
    return {first, uniform_index(r, haplotype_count)};
}

// One meiosis: the parent's haplotype to start from, then a crossover between
// each pair of adjacent markers with the given chance (no draws when zero).
allele_row transmit(random_stream& r, const allele_row& a, const allele_row& b, double recombination) {
    const std::size_t m = a.size();
    allele_row child(m);
    bool from_a = uniform_index(r, 2) == 0;
    for (std::size_t j = 0; j < m; ++j) {
        // The short circuit decides how many numbers the stream gives up, so the order of the
        // tests is part of what a seed means. Starting from a, a single crossover between markers
        // 2 and 3 of 4 gives the child a, a, b, b.
        if (j > 0 && recombination > 0 && uniform01(r) < recombination) from_a = !from_a;
        child[j] = from_a ? a[j] : b[j];
    }
    return child;
}

simulated_person founder(int person_id, int sex, const haplotype_pair& pair, const haplotype_panel& panel,
                         const std::vector<int>& snps) {
    simulated_person p;
    p.person_id = person_id;
    p.sex = sex;
    for (const int snp : snps) {
        // The panel stores alleles as the characters '0' and '1'; subtracting '0' gives the
        // numbers that the trait sum adds up. Entry j of a row belongs to snps[j].
        p.allele_a.push_back(static_cast<std::int8_t>(panel.haplotypes[pair.first][snp] - '0'));
        p.allele_b.push_back(static_cast<std::int8_t>(panel.haplotypes[pair.second][snp] - '0'));
    }
    return p;
}

// Two draws per genotype whatever the rates, so that the pattern of one
// person does not shift with another's.
void drop_alleles(random_stream& r, const simulate_options& o, simulated_person& p, simulated_dataset& data) {
    for (std::size_t j = 0; j < p.allele_a.size(); ++j) {
        // One number sorts the genotype into three stretches: with a missing rate of 0.1 and a
        // half rate of 0.2, below 0.1 blanks both alleles, from 0.1 to below 0.3 blanks one, and
        // the rest stay typed.
        const double kind = uniform01(r);
        const bool first_allele = uniform01(r) < 0.5;
        if (kind < o.missing_rate) {
            p.allele_a[j] = p.allele_b[j] = -1;
            ++data.untyped_genotypes;
        } else if (kind < o.missing_rate + o.half_rate) {
            (first_allele ? p.allele_a[j] : p.allele_b[j]) = -1;
            ++data.half_typed_genotypes;
        }
    }
}

// Whether each panel SNP may carry the effect under --effect-min-frequency,
// worked out once for the choices of --effect-marker random.
std::vector<char> fitting_snps(const simulate_options& o, const haplotype_panel& panel) {
    // Indexed by panel SNP, not by marker, so that overlapping windows can share one result for
    // each SNP.
    std::vector<char> fits(panel.snps.size());
    for (std::size_t snp = 0; snp < fits.size(); ++snp) fits[snp] = effect_frequency_fits(o, panel, static_cast<int>(snp));
    return fits;
}

// The markers (1-based) --effect-marker random may choose in the window whose
// marker 1 is panel SNP `start`: 1..M, or 2..M-1 when the effect marker is
// hidden, so that it lies between written markers; those whose SNP fits.
std::vector<int> effect_candidates(const simulate_options& o, const std::vector<char>& fits, int start) {
    std::vector<int> markers;
    // With 12 markers the range is 1..12, or 2..11 when hidden. A hidden marker in a window of 2
    // would give the empty range 2..1, which check_combination refuses beforehand.
    const int first = o.hide_effect_marker ? 2 : 1, last = o.hide_effect_marker ? o.marker_count - 1 : o.marker_count;
    for (int j = first; j <= last; ++j)
        if (fits[static_cast<std::size_t>(window_snp(o, start, j))]) markers.push_back(j);
    return markers;
}

// Window starts (0-based) whose effect SNP meets --effect-min-frequency (under
// --effect-marker random: that hold a marker that may carry the effect);
// every start when it is 0, so the seed's draw is the one it always was.
std::vector<int> eligible_starts(const simulate_options& o, const haplotype_panel& panel,
                                 const std::vector<char>& fits) {
    // window_snp from 0 is the offset of the last marker: 299 SNPs and 12 markers at step 2 give
    // 298 - 22 = 276, so the starts run from 0 to 276.
    const int last = static_cast<int>(panel.snps.size()) - 1 - window_snp(o, 0, o.marker_count);
    // Without an effect marker the SNP computed below lies before the window and may be negative.
    // That is harmless because the minimum frequency is then 0 and effect_frequency_fits returns
    // before it looks at the panel.
    std::vector<int> starts;
    for (int start = 0; start <= last; ++start)
        if (o.effect_marker_random ? !effect_candidates(o, fits, start).empty()
                                   : effect_frequency_fits(o, panel, window_snp(o, start, o.effect_marker)))
            starts.push_back(start);
    return starts;
}

// The markers a random effect marker may be: "markers 2 to M-1".
std::string candidate_range(const simulate_options& o) {
    return o.hide_effect_marker ? "markers 2 to " + std::to_string(o.marker_count - 1)
                                : "markers 1 to " + std::to_string(o.marker_count);
}

// The column of marker j (0-based) removed from every person.
void drop_marker(simulated_family& family, int j) {
    // Both rows must lose the same column, or they would no longer line up with each other and
    // with marker_snps.
    for (simulated_person& p : family.persons) {
        p.allele_a.erase(p.allele_a.begin() + j);
        p.allele_b.erase(p.allele_b.begin() + j);
    }
}

}  // namespace

std::string effect_frequency_range(double f) {
    std::string text = "[";
    text += shortest_real_text(f);
    text += ", ";
    text += shortest_real_text(1 - f);
    text += "]";
    return text;
}

// Both ends of the range count as inside: with a minimum of 0.25, frequencies 0.25 and 0.75 fit. A
// minimum of 0 accepts any index without reading the panel.
bool effect_frequency_fits(const simulate_options& o, const haplotype_panel& panel, int snp) {
    if (o.effect_min_frequency <= 0) return true;
    const double f = alt_frequency(panel, snp);
    return f >= o.effect_min_frequency && f <= 1 - o.effect_min_frequency;
}

simulated_dataset simulate_families(const simulate_options& given, const haplotype_panel& panel) {
    simulated_dataset data;
    const int m = given.marker_count;
    const std::string window_words = "window of " + std::to_string(m) + " panel SNPs";
    // Left empty for a fixed effect marker, where the frequency is looked up directly and
    // effect_candidates is not called.
    const std::vector<char> fits = given.effect_marker_random ? fitting_snps(given, panel) : std::vector<char>();
    data.window_size = m;
    data.start_chosen_by_seed = given.start_snp == 0;
    if (given.start_snp == 0) {
        const std::vector<int> starts = eligible_starts(given, panel, fits);
        if (starts.empty() && given.effect_marker_random)
            usage_fault("no " + window_words + " has one of its " + candidate_range(given) +
                        " at an ALT frequency within " + effect_frequency_range(given.effect_min_frequency));
        if (starts.empty())
            usage_fault("no " + window_words + " has its effect SNP (marker " + std::to_string(given.effect_marker) +
                        ") at an ALT frequency within " + effect_frequency_range(given.effect_min_frequency));
        // This stream serves the window alone, so giving the chosen start with --start instead
        // leaves the families' draws unchanged.
        random_stream window = make_stream(given.seed, stream_kind::window);
        data.first_snp = starts[static_cast<std::size_t>(uniform_index(window, static_cast<int>(starts.size())))];
        data.eligible_windows = static_cast<int>(starts.size());
    } else {
        data.first_snp = given.start_snp - 1;
        data.eligible_windows = 1;
        // With effect_marker 0 this value names no SNP of the window; the test of effect_marker
        // below keeps it from being used.
        const int snp = window_snp(given, data.first_snp, given.effect_marker);
        if (given.effect_marker_random && effect_candidates(given, fits, data.first_snp).empty())
            usage_fault("--start " + std::to_string(given.start_snp) + " gives a window none of whose " +
                        candidate_range(given) + " has an ALT frequency within " +
                        effect_frequency_range(given.effect_min_frequency) + " (--effect-min-frequency)");
        // Under a random effect marker effect_marker is still 0, so this check is passed over and
        // the one above does the work.
        if (given.effect_marker > 0 && !effect_frequency_fits(given, panel, snp))
            usage_fault("--start " + std::to_string(given.start_snp) + " puts the effect marker on panel SNP " +
                        std::to_string(snp + 1) + ", whose ALT frequency " +
                        shortest_real_text(alt_frequency(panel, snp)) + " lies outside " +
                        effect_frequency_range(given.effect_min_frequency) + " (--effect-min-frequency)");
    }
    // From here on the effect marker is known: the options as a fixed one would give them.
    simulate_options o = given;
    if (given.effect_marker_random) {
        // Not empty here: eligible_starts keeps starts with a candidate, and a start given by
        // --start was checked above.
        const std::vector<int> markers = effect_candidates(given, fits, data.first_snp);
        random_stream effect = make_stream(given.seed, stream_kind::effect);
        o.effect_marker = markers[static_cast<std::size_t>(uniform_index(effect, static_cast<int>(markers.size())))];
        // From here `o` describes a fixed marker, which written_marker_snps needs in order to
        // leave out the right one.
        o.effect_marker_random = false;
        data.effect_marker_chosen_by_seed = true;
        data.eligible_effect_markers = static_cast<int>(markers.size());
    }
    data.effect_marker = o.effect_marker;
    // Hiding marker 5 of 12 gives index 4 and 11 written markers; -1 stands for nothing hidden.
    const int hidden = o.hide_effect_marker ? o.effect_marker - 1 : -1;  // 0-based marker left out
    data.marker_count = hidden < 0 ? m : m - 1;
    for (int j = 1; j <= m; ++j) data.simulated_snps.push_back(window_snp(o, data.first_snp, j));
    data.marker_snps = written_marker_snps(o, data.first_snp);
    data.effect_snp = o.effect_marker > 0 ? window_snp(o, data.first_snp, o.effect_marker) : -1;
    data.effect_hidden = hidden >= 0;
    int hidden_alt = 0;
    // The positions include a hidden marker, because transmission works on the full rows before
    // that column is cut.
    const std::vector<double> morgans =
        o.recombination_map ? morgan_positions(panel, data.simulated_snps) : std::vector<double>();
    if (!morgans.empty()) data.map_length = morgans.back() - morgans.front();

    random_stream pedigree = make_stream(o.seed, stream_kind::pedigree);
    // Crossovers along the map leave the pedigree stream with one draw per meiosis, as
    // --recombination 0 does, so both runs share founders and starting haplotypes.
    random_stream crossover = make_stream(o.seed, stream_kind::crossover);
    random_stream sex = make_stream(o.seed, stream_kind::sex);
    random_stream noise = make_stream(o.seed, stream_kind::trait);
    random_stream missing = make_stream(o.seed, stream_kind::missing);

    for (int f = 1; f <= o.family_count; ++f) {
        simulated_family family;
        family.family_id = f;
        // For 2..3 the draw is 0 or 1, giving 2 or 3 children; equal limits pass a range of 1 and
        // add 0.
        const int children = o.min_children + uniform_index(pedigree, o.max_children - o.min_children + 1);
        const haplotype_pair father_pair = draw_founder(pedigree, o, panel);
        const haplotype_pair mother_pair = draw_founder(pedigree, o, panel);
        family.persons.push_back(founder(1, 1, father_pair, panel, data.simulated_snps));
        family.persons.push_back(founder(2, 2, mother_pair, panel, data.simulated_snps));
        // These refer into family.persons, whose growth could move its elements. The children are
        // therefore gathered in `kids` and appended after the last use of father and mother.
        const simulated_person& father = family.persons[0];
        const simulated_person& mother = family.persons[1];
        std::vector<simulated_person> kids;
        for (int c = 1; c <= children; ++c) {
            simulated_person child;
            child.person_id = 2 + c;
            child.father_id = 1;
            child.mother_id = 2;
            child.is_child = true;
            if (o.recombination_map) {
                child.allele_a = transmit_along_map(pedigree, crossover, father.allele_a, father.allele_b, morgans);
                child.allele_b = transmit_along_map(pedigree, crossover, mother.allele_a, mother.allele_b, morgans);
            } else {
                child.allele_a = transmit(pedigree, father.allele_a, father.allele_b, o.recombination);
                child.allele_b = transmit(pedigree, mother.allele_a, mother.allele_b, o.recombination);
            }
            child.sex = 1 + uniform_index(sex, 2);
            // Drawn for each child even when noise_sd is 0, so changing the effect or the noise
            // rescales traits without shifting another child's deviate.
            const double z = normal_deviate(noise);
            double alt_alleles = 0;
            if (o.effect_marker > 0)
                alt_alleles = child.allele_a[o.effect_marker - 1] + child.allele_b[o.effect_marker - 1];
            // With mean 10, effect 2, both alleles ALT, noise_sd 1 and z = -0.5, the trait is 10 +
            // 4 - 0.5 = 13.5.
            child.trait = o.trait_mean + o.effect * alt_alleles + o.noise_sd * z;
            kids.push_back(std::move(child));
        }
        for (simulated_person& child : kids) family.persons.push_back(std::move(child));
        if (hidden >= 0) {
            // Persons 0 and 1 are the founders. Their alleles are summed before the column goes
            // and before any -1 could enter the sum.
            for (int k = 0; k < 2; ++k)
                hidden_alt += family.persons[k].allele_a[hidden] + family.persons[k].allele_b[hidden];
            drop_marker(family, hidden);
        }
        // Runs after the hidden column is cut, so the untyped and half-typed counts cover written
        // markers only, for parents and children alike.
        for (simulated_person& person : family.persons) drop_alleles(missing, o, person, data);
        data.families.push_back(std::move(family));
    }
    // Two founders with two alleles each make 4 per family: 120 ALT alleles in 100 families give
    // 0.3. Without a hidden marker the result is 0.
    data.hidden_founder_alt_frequency = static_cast<double>(hidden_alt) / (4.0 * o.family_count);
    return data;
}

// For first_snp 10, step 2 and 4 markers with marker 2 hidden, the result is 10, 14, 16.
std::vector<int> written_marker_snps(const simulate_options& o, int first_snp) {
    std::vector<int> snps;
    for (int j = 1; j <= o.marker_count; ++j)
        if (!(o.hide_effect_marker && j == o.effect_marker)) snps.push_back(window_snp(o, first_snp, j));
    return snps;
}

allele_row transmit_along_map(random_stream& start, random_stream& crossover, const allele_row& a, const allele_row& b,
                              const std::vector<double>& morgans) {
    const std::size_t m = a.size();
    allele_row child(m);
    bool from_a = uniform_index(start, 2) == 0;
    // The first crossover past marker 1; each next one an exponential gap on.
    double next = m > 1 ? morgans[0] + exponential_deviate(crossover) : 0;
    for (std::size_t j = 0; j < m; ++j) {
        // Each crossover passed flips the haplotype, so two in one gap cancel out: markers at 0,
        // 0.4 and 1.0 Morgans with crossovers at 0.5 and 0.7 leave marker 3 on the starting
        // haplotype. Markers at the same position cannot be separated, since `next` already lies
        // beyond it.
        if (j > 0)
            for (; next <= morgans[j]; next += exponential_deviate(crossover)) from_a = !from_a;
        child[j] = from_a ? a[j] : b[j];
    }
    return child;
}

best_proxy best_written_proxy(const haplotype_panel& panel, int effect_snp, const std::vector<int>& marker_snps) {
    best_proxy best;
    // Starting below any r² lets a first marker with r² 0 still be taken; on a tie the earlier
    // marker stays.
    best.r_squared = -1;
    for (std::size_t j = 0; j < marker_snps.size(); ++j) {
        if (marker_snps[j] == effect_snp) continue;
        const double r2 = r_squared(panel, effect_snp, marker_snps[j]);
        if (r2 > best.r_squared) best = {r2, static_cast<int>(j) + 1};
    }
    // Nothing was compared, so the starting -1 must not reach the caller.
    if (best.marker == 0) best.r_squared = 0;
    return best;
}

int person_count(const simulated_dataset& data) {
    int count = 0;
    for (const simulated_family& family : data.families) count += static_cast<int>(family.persons.size());
    return count;
}

}  // namespace hapshare::simulate
