/*
 * Generates random families with genotypes and traits from a seed, and writes the same data as
 * PLINK text, PLINK binary or VCF files. generate_fileset makes the data, random_spelling draws
 * the orders and allele choices for one copy, and a writer turns the two into files. Genotypes are
 * stored as [person][marker] pairs of letter indices, 0 or 1, with -1 for both when untyped, and
 * each format translates them in its own way. The spelling carries the random engine, which the
 * writers advance, so what a writer produces depends on the calls made before it with the same
 * spelling.
 */
#include "tools/prepare_filesets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace hapshare::prepare::testing {

namespace {

// Gives the shortest decimal text that reads back as the same double. to_chars adds no terminating
// zero, so result.ptr marks the end.
std::string shortest(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string printed(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// The same number, spelled one of four ways.
std::string trait_text(const generated_person& p, std::mt19937& random) {
    // A missing trait is also written in one of several forms, so that copies of the data differ
    // in text but not in meaning.
    if (!p.has_trait) {
        static const char* const missing[] = {"-9", "NA", "nan", "-9.0"};
        return missing[random() % 4];
    }
    // Generated traits have at most three decimals and lie between -4 and 4, so neither six
    // decimals nor five significant digits lose anything: 3.251 becomes 3.251000 or 3.2510e+00.
    switch (random() % 4) {
        case 0: return shortest(p.trait);
        case 1: return printed("%.6f", p.trait);
        case 2: return printed("%.4e", p.trait);
        default: return (p.trait >= 0 ? "+" : "") + shortest(p.trait);
    }
}

// A genotype's two letter indices in the copy's order.
std::array<int, 2> spelled_pair(std::array<int, 2> g, std::mt19937& random) {
    // The draw is made for an untyped pair as well, where the swap changes nothing.
    if (random() % 2) std::swap(g[0], g[1]);
    return g;
}

// The six leading columns shared by a .ped line and a .fam line. Just the trait draws from the
// engine.
std::string pedigree_columns(const generated_person& p, std::mt19937& random) {
    return p.fid + " " + p.iid + " " + p.father + " " + p.mother + " " + std::to_string(p.sex) + " " +
           trait_text(p, random);
}

}  // namespace

// The seed fixes the data through the order of the draws, so adding, removing or moving one
// changes everything generated after it.
generated_fileset generate_fileset(unsigned seed, int families, int markers, int errors) {
    std::mt19937 random(seed);
    generated_fileset d;
    const char letters[] = "ACGT";
    for (int j = 0; j < markers; ++j) {
        generated_marker m;
        m.chromosome = "7";
        // The random part has exactly three digits and the marker's index follows it, so no two
        // ids are equal.
        m.id = "rs" + std::to_string(100 + random() % 900) + std::to_string(j);
        m.position = 10000 + 150 * j - (j == 3 ? 150 : 0);  // markers 2 and 3 share a position
        const int first = static_cast<int>(random() % 4);
        // The step from the first letter is 1, 2 or 3 modulo 4, so the letters differ: first 3
        // with a draw of 1 gives (3 + 1 + 1) % 4 = 1, the pair T and C.
        const int second = (first + 1 + static_cast<int>(random() % 3)) % 4;
        m.letters = {std::string(1, letters[first]), std::string(1, letters[second])};
        d.markers.push_back(m);
    }
    std::vector<double> frequency(markers);
    // The chance of letter index 1 at a marker, from 0.15 to just under 0.85, so that both letters
    // are reasonably common.
    for (double& f : frequency) f = 0.15 + 0.7 * (random() % 1000) / 1000.0;

    // Appends a person and returns the index. A negative father means a founder, whose alleles are
    // drawn from the frequencies; otherwise both parents must have been added already, because
    // their genotypes are read here.
    const auto add = [&](generated_person p, int father, int mother) {
        std::vector<std::array<int, 2>> g(markers);
        for (int j = 0; j < markers; ++j) {
            if (father < 0) {
                for (int k = 0; k < 2; ++k) g[j][k] = (random() % 1000) / 1000.0 < frequency[j] ? 1 : 0;
            } else {
                // One allele from each parent, so the families follow Mendelian inheritance until
                // errors are put in below.
                const int from_father = d.genotypes[father][j][random() % 2];
                const int from_mother = d.genotypes[mother][j][random() % 2];
                g[j] = {from_father, from_mother};
            }
        }
        if (father >= 0) {
            p.has_trait = random() % 10 != 0;
            // A draw of 72505 gives 32505 / 10 = 3250.5, rounded to 3251 and so 3.251.
            p.trait = std::round((static_cast<int>(random() % 80000) - 40000) / 10.0) / 1000.0;
        }
        // Persons and genotypes grow together, so one index serves for both.
        d.persons.push_back(p);
        d.genotypes.push_back(g);
        return static_cast<int>(d.persons.size()) - 1;
    };
    // next_name is a reference, so a second group of children in the family continues the
    // numbering and names stay distinct. The gaps of 1 to 9 can give k3.8 and k3.12, which sort
    // differently as text and as numbers.
    const auto add_children = [&](const std::string& fid, int father, int mother, int count, int& next_name) {
        std::vector<int> kids;
        for (int c = 0; c < count; ++c) {
            generated_person p{fid, "k" + fid + "." + std::to_string(next_name), d.persons[father].iid, d.persons[mother].iid,
                               1 + static_cast<int>(random() % 2)};
            next_name += 1 + static_cast<int>(random() % 9);
            kids.push_back(add(p, father, mother));
        }
        return kids;
    };
    for (int f = 0; f < families; ++f) {
        const std::string fid = std::to_string(f + 1);
        int next_name = 1 + static_cast<int>(random() % 12);
        const int father = add({fid, "p" + fid, "0", "0", 1}, -1, -1);
        const int mother = add({fid, "q" + fid, "0", "0", 2}, -1, -1);
        const std::vector<int> kids = add_children(fid, father, mother, 1 + static_cast<int>(random() % 4), next_name);
        // The second mother shares the father, and her children take his name from the same
        // record. With f counted from 0, these are families 2, 6, 10 and so on.
        if (f % 4 == 1) {  // half siblings
            const int second = add({fid, "r" + fid, "0", "0", 2}, -1, -1);
            add_children(fid, father, second, 1 + static_cast<int>(random() % 2), next_name);
        } else if (f % 4 == 3) {  // three generations
            const int parent = kids.front();
            // The child may be of either sex, so the mate gets the other one, and the call below
            // puts the male first, as father.
            const bool male = d.persons[parent].sex == 1;
            const int mate = add({fid, "s" + fid, "0", "0", male ? 2 : 1}, -1, -1);
            add_children(fid, male ? parent : mate, male ? mate : parent, 2, next_name);
        }
    }
    // Genotypes are blanked after all children exist. Done earlier, a child could inherit -1 as if
    // it were a letter.
    for (auto& person : d.genotypes)
        for (auto& g : person)
            if (random() % 25 == 0) g = {-1, -1};
    // Each round overwrites one genotype of a person with parents. The new pair may still fit the
    // parents, so errors is an upper limit on the inconsistencies made, not their count.
    for (int e = 0; e < errors; ++e) {
        int p = 0;
        do p = static_cast<int>(random() % d.persons.size());
        while (d.persons[p].father == "0");
        // One draw per statement: the order of draws must not depend on the compiler.
        const int marker = static_cast<int>(random() % markers);
        const int a = static_cast<int>(random() % 2);
        const int b = static_cast<int>(random() % 2);
        d.genotypes[p][marker] = {a, b};
    }
    return d;
}

spelling random_spelling(const generated_fileset& data, unsigned seed) {
    spelling how{{}, {}, {}, std::mt19937(seed)};
    how.person_order.resize(data.persons.size());
    std::iota(how.person_order.begin(), how.person_order.end(), 0);
    std::shuffle(how.person_order.begin(), how.person_order.end(), how.random);
    how.marker_order.resize(data.markers.size());
    std::iota(how.marker_order.begin(), how.marker_order.end(), 0);
    std::shuffle(how.marker_order.begin(), how.marker_order.end(), how.random);
    // Indexed by the marker's place in the data, not by its place in marker_order; the writers
    // look it up in the same way.
    for (std::size_t j = 0; j < data.markers.size(); ++j) how.second_allele_first.push_back(how.random() % 2);
    return how;
}

void write_plink_text(const hapshare::testing::temp_dir& dir, const std::string& prefix, const generated_fileset& data,
                      spelling& how) {
    std::string map, ped;
    for (int j : how.marker_order) {
        const generated_marker& m = data.markers[j];
        map += m.chromosome + "\t" + m.id + "\t0\t" + std::to_string(m.position) + "\n";
    }
    // The genotype columns follow the same marker_order as the .map lines, which is what ties a
    // column pair to its marker.
    for (int p : how.person_order) {
        ped += pedigree_columns(data.persons[p], how.random);
        for (int j : how.marker_order) {
            const auto g = spelled_pair(data.genotypes[p][j], how.random);
            for (int a : g) ped += " " + (a < 0 ? std::string("0") : data.markers[j].letters[a]);
        }
        ped += "\n";
    }
    dir.write(prefix + ".map", map);
    dir.write(prefix + ".ped", ped);
}

void write_plink_binary(const hapshare::testing::temp_dir& dir, const std::string& prefix,
                        const generated_fileset& data, spelling& how) {
    std::string bim, fam, bed = "\x6c\x1b\x01";
    // The .fam follows person_order too, since the .bed holds no names and a person is known there
    // by row number alone.
    for (int p : how.person_order) fam += pedigree_columns(data.persons[p], how.random) + "\n";
    const std::size_t persons = how.person_order.size();
    for (int j : how.marker_order) {
        const generated_marker& m = data.markers[j];
        const int a1 = how.second_allele_first[j] ? 1 : 0;
        bim += m.chromosome + "\t" + m.id + "\t0\t" + std::to_string(m.position) + "\t" + m.letters[a1] + "\t" +
               m.letters[1 - a1] + "\n";
        // Four persons fit in a byte, rounded up, so 5 persons take 2 bytes. Starting from zero
        // leaves the unused bits clear.
        std::string block((persons + 3) / 4, '\0');
        for (std::size_t r = 0; r < persons; ++r) {
            const auto g = data.genotypes[how.person_order[r]][j];
            // Counts the alleles that are not the first one in the .bim line. The order within the
            // pair does not matter, so no swap is drawn in this format.
            const int second = (g[0] >= 0 && g[0] != a1) + (g[1] >= 0 && g[1] != a1);
            const int code = g[0] < 0 ? 1 : second == 0 ? 0 : second == 1 ? 2 : 3;
            // Person r uses two bits, the lowest for the first of each four: r = 5 with code 2
            // goes into byte 1 as 2 << 2 = 8.
            block[r / 4] = static_cast<char>(block[r / 4] | (code << (2 * (r % 4))));
        }
        bed += block;
    }
    dir.write(prefix + ".bim", bim);
    dir.write(prefix + ".fam", fam);
    dir.write(prefix + ".bed", bed);
}

void write_vcf(const hapshare::testing::temp_dir& dir, const std::string& name, const generated_fileset& data,
               spelling& how, bool fid_iid) {
    std::string vcf = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                      "##contig=<ID=7>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (int p : how.person_order) {
        vcf += '\t';
        if (fid_iid) vcf += data.persons[p].fid + "_";
        vcf += data.persons[p].iid;
    }
    vcf += "\n";
    // Records go out in the data's own order, where positions do not fall, and not in
    // marker_order.
    for (std::size_t j = 0; j < data.markers.size(); ++j) {
        const generated_marker& m = data.markers[j];
        const int ref = how.second_allele_first[j] ? 1 : 0;
        vcf += m.chromosome + "\t" + std::to_string(m.position) + "\t" + m.id + "\t" + m.letters[ref] + "\t" +
               m.letters[1 - ref] + "\t.\tPASS\t.\tGT";
        for (int p : how.person_order) {
            const auto g = spelled_pair(data.genotypes[p][j], how.random);
            // The pair has already been swapped at random, so a '|' here does not tell which
            // parent an allele came from.
            const char separator = how.random() % 2 ? '|' : '/';
            vcf += '\t';
            if (g[0] < 0) {
                vcf += "./.";
            } else {
                vcf += g[0] == ref ? '0' : '1';
                vcf += separator;
                vcf += g[1] == ref ? '0' : '1';
            }
        }
        vcf += "\n";
    }
    // The .fam gets an order of its own, so a reader must match persons to the VCF's sample
    // columns by name and not by position.
    std::vector<int> fam_order = how.person_order;
    std::shuffle(fam_order.begin(), fam_order.end(), how.random);
    std::string fam;
    for (int p : fam_order) fam += pedigree_columns(data.persons[p], how.random) + "\n";
    dir.write(name + ".vcf", vcf);
    dir.write(name + ".fam", fam);
}

}  // namespace hapshare::prepare::testing
