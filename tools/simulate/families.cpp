#include "simulate/families.h"

#include "driver/parameters_writer.h"
#include "simulate/random_stream.h"

namespace hapshare::simulate {

namespace {

struct haplotype_pair {
    int first, second;  // panel haplotype indices
};

haplotype_pair draw_founder(random_stream& r, const simulate_options& o, const haplotype_panel& panel) {
    const int haplotype_count = static_cast<int>(panel.haplotypes.size());
    if (o.founders == founder_draw::people) {
        const int person = uniform_index(r, haplotype_count / 2);
        return {2 * person, 2 * person + 1};
    }
    const int first = uniform_index(r, haplotype_count);
    return {first, uniform_index(r, haplotype_count)};
}

// One meiosis: the parent's haplotype to start from, then a crossover between
// each pair of adjacent markers with the given chance (no draws when zero).
std::vector<int> transmit(random_stream& r, const std::vector<int>& a, const std::vector<int>& b,
                          double recombination) {
    const std::size_t m = a.size();
    std::vector<int> child(m);
    bool from_a = uniform_index(r, 2) == 0;
    for (std::size_t j = 0; j < m; ++j) {
        if (j > 0 && recombination > 0 && uniform01(r) < recombination) from_a = !from_a;
        child[j] = from_a ? a[j] : b[j];
    }
    return child;
}

simulated_person founder(int person_id, int sex, const haplotype_pair& pair, const haplotype_panel& panel,
                         int first_snp, int m) {
    simulated_person p;
    p.person_id = person_id;
    p.sex = sex;
    for (int j = 0; j < m; ++j) {
        p.allele_a.push_back(panel.haplotypes[pair.first][first_snp + j] - '0');
        p.allele_b.push_back(panel.haplotypes[pair.second][first_snp + j] - '0');
    }
    return p;
}

// Two draws per genotype whatever the rates, so that the pattern of one
// person does not shift with another's.
void drop_alleles(random_stream& r, const simulate_options& o, simulated_person& p, simulated_dataset& data) {
    for (std::size_t j = 0; j < p.allele_a.size(); ++j) {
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

// Window starts (0-based) whose effect SNP meets --effect-min-frequency; every
// start when it is 0, so the seed's draw is the one it always was.
std::vector<int> eligible_starts(const simulate_options& o, const haplotype_panel& panel) {
    const int last = static_cast<int>(panel.snps.size()) - o.marker_count;
    std::vector<int> starts;
    for (int start = 0; start <= last; ++start)
        if (effect_frequency_fits(o, panel, start + o.effect_marker - 1)) starts.push_back(start);
    return starts;
}

// The column of marker j (0-based) removed from every person.
void drop_marker(simulated_family& family, int j) {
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

bool effect_frequency_fits(const simulate_options& o, const haplotype_panel& panel, int snp) {
    if (o.effect_min_frequency <= 0) return true;
    const double f = alt_frequency(panel, snp);
    return f >= o.effect_min_frequency && f <= 1 - o.effect_min_frequency;
}

simulated_dataset simulate_families(const simulate_options& o, const haplotype_panel& panel) {
    simulated_dataset data;
    const int m = o.marker_count;
    const int hidden = o.hide_effect_marker ? o.effect_marker - 1 : -1;  // 0-based marker left out
    data.window_size = m;
    data.marker_count = hidden < 0 ? m : m - 1;
    data.start_chosen_by_seed = o.start_snp == 0;
    if (o.start_snp == 0) {
        const std::vector<int> starts = eligible_starts(o, panel);
        if (starts.empty())
            usage_fault("no window of " + std::to_string(m) + " panel SNPs has its effect SNP (marker " +
                        std::to_string(o.effect_marker) + ") at an ALT frequency within " +
                        effect_frequency_range(o.effect_min_frequency));
        random_stream window = make_stream(o.seed, stream_kind::window);
        data.first_snp = starts[static_cast<std::size_t>(uniform_index(window, static_cast<int>(starts.size())))];
        data.eligible_windows = static_cast<int>(starts.size());
    } else {
        data.first_snp = o.start_snp - 1;
        data.eligible_windows = 1;
        const int snp = data.first_snp + o.effect_marker - 1;
        if (o.effect_marker > 0 && !effect_frequency_fits(o, panel, snp))
            usage_fault("--start " + std::to_string(o.start_snp) + " puts the effect marker on panel SNP " +
                        std::to_string(snp + 1) + ", whose ALT frequency " +
                        shortest_real_text(alt_frequency(panel, snp)) + " lies outside " +
                        effect_frequency_range(o.effect_min_frequency) + " (--effect-min-frequency)");
    }
    data.marker_snps = written_marker_snps(o, data.first_snp);
    data.effect_snp = o.effect_marker > 0 ? data.first_snp + o.effect_marker - 1 : -1;
    data.effect_hidden = hidden >= 0;
    int hidden_alt = 0;

    random_stream pedigree = make_stream(o.seed, stream_kind::pedigree);
    random_stream sex = make_stream(o.seed, stream_kind::sex);
    random_stream noise = make_stream(o.seed, stream_kind::trait);
    random_stream missing = make_stream(o.seed, stream_kind::missing);

    for (int f = 1; f <= o.family_count; ++f) {
        simulated_family family;
        family.family_id = f;
        const int children = o.min_children + uniform_index(pedigree, o.max_children - o.min_children + 1);
        const haplotype_pair father_pair = draw_founder(pedigree, o, panel);
        const haplotype_pair mother_pair = draw_founder(pedigree, o, panel);
        family.persons.push_back(founder(1, 1, father_pair, panel, data.first_snp, m));
        family.persons.push_back(founder(2, 2, mother_pair, panel, data.first_snp, m));
        const simulated_person& father = family.persons[0];
        const simulated_person& mother = family.persons[1];
        std::vector<simulated_person> kids;
        for (int c = 1; c <= children; ++c) {
            simulated_person child;
            child.person_id = 2 + c;
            child.father_id = 1;
            child.mother_id = 2;
            child.is_child = true;
            child.allele_a = transmit(pedigree, father.allele_a, father.allele_b, o.recombination);
            child.allele_b = transmit(pedigree, mother.allele_a, mother.allele_b, o.recombination);
            child.sex = 1 + uniform_index(sex, 2);
            const double z = normal_deviate(noise);
            double alt_alleles = 0;
            if (o.effect_marker > 0)
                alt_alleles = child.allele_a[o.effect_marker - 1] + child.allele_b[o.effect_marker - 1];
            child.trait = o.trait_mean + o.effect * alt_alleles + o.noise_sd * z;
            kids.push_back(std::move(child));
        }
        for (simulated_person& child : kids) family.persons.push_back(std::move(child));
        if (hidden >= 0) {
            for (int k = 0; k < 2; ++k)
                hidden_alt += family.persons[k].allele_a[hidden] + family.persons[k].allele_b[hidden];
            drop_marker(family, hidden);
        }
        for (simulated_person& person : family.persons) drop_alleles(missing, o, person, data);
        data.families.push_back(std::move(family));
    }
    data.hidden_founder_alt_frequency = static_cast<double>(hidden_alt) / (4.0 * o.family_count);
    return data;
}

std::vector<int> written_marker_snps(const simulate_options& o, int first_snp) {
    std::vector<int> snps;
    for (int j = 1; j <= o.marker_count; ++j)
        if (!(o.hide_effect_marker && j == o.effect_marker)) snps.push_back(first_snp + j - 1);
    return snps;
}

best_proxy best_written_proxy(const haplotype_panel& panel, int effect_snp, const std::vector<int>& marker_snps) {
    best_proxy best;
    best.r_squared = -1;
    for (std::size_t j = 0; j < marker_snps.size(); ++j) {
        if (marker_snps[j] == effect_snp) continue;
        const double r2 = r_squared(panel, effect_snp, marker_snps[j]);
        if (r2 > best.r_squared) best = {r2, static_cast<int>(j) + 1};
    }
    if (best.marker == 0) best.r_squared = 0;
    return best;
}

int person_count(const simulated_dataset& data) {
    int count = 0;
    for (const simulated_family& family : data.families) count += static_cast<int>(family.persons.size());
    return count;
}

}  // namespace hapshare::simulate
