/*
 * Parses a panel's text into one record per SNP and one string of '0' and '1' per haplotype, then
 * computes map positions, allele shares and correlations from them. read_panel does the checking
 * for the rest: after it, each haplotype is as long as the SNP list and at least two exist, so the
 * functions below index by SNP and divide by the haplotype count without checks of their own. The
 * SNP indices passed to them must already lie inside the panel. Centimorgan text is the exception:
 * it is parsed only when morgan_positions needs it.
 */
#include "simulate/panel.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare::simulate {

namespace {

// Splits at each colon and keeps empty fields, so a missing or extra colon shows as a field count
// other than 5: rs7:500:0.1:A:G passes, rs7:500:A:G gives 4 and stops the run.
panel_snp parse_snp(const std::string& file, std::string_view word) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t colon = word.find(':', from);
        fields.push_back(word.substr(from, colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    panel_snp snp;
    bool good = fields.size() == 5 && !fields[2].empty() && !fields[3].empty() && !fields[4].empty();
    if (good) {
        const std::string_view bp = fields[1];
        // from_chars must use up the whole field, so 12x, an empty position and one too large for
        // long long are refused, as are negative ones.
        const auto [end, error] = std::from_chars(bp.data(), bp.data() + bp.size(), snp.base_pair);
        good = error == std::errc() && end == bp.data() + bp.size() && snp.base_pair >= 0;
    }
    if (!good) input_error(file, 1, "expected a SNP as ID:BP:CM:REF:ALT, found " + quoted(word));
    snp.id = std::string(fields[0]);
    snp.centimorgan = std::string(fields[2]);
    snp.ref = std::string(fields[3]);
    snp.alt = std::string(fields[4]);
    return snp;
}

}  // namespace

haplotype_panel read_panel(const std::string& path) {
    std::string contents;
    if (!read_whole_file(path, contents)) stop_run("can't open the panel " + path + " for reading\n", 1);
    haplotype_panel panel;
    panel.path = path;
    panel.file_name = std::filesystem::path(path).filename().string();

    text_cursor cursor{contents};
    const std::string_view header = current_line(cursor);
    if (header.empty() || header[0] != '#') input_error(path, 1, "expected '#' and the SNPs as ID:BP:CM:REF:ALT");
    for (std::string_view word : split_words(header.substr(1))) {
        panel.snps.push_back(parse_snp(path, word));
        const std::size_t n = panel.snps.size();
        // Comparing neighbours is enough to order the whole list; equal positions pass.
        if (n > 1 && panel.snps[n - 1].base_pair < panel.snps[n - 2].base_pair)
            input_error(path, 1, "SNP " + panel.snps[n - 1].id + " lies before the SNP ahead of it");
    }
    if (panel.snps.empty()) input_error(path, 1, "the header names no SNP");

    for (skip_lines(cursor, 1); !at_end(cursor); skip_lines(cursor, 1)) {
        std::string_view line = current_line(cursor);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // Blank lines take no part in the pairing: people are counted over the stored haplotypes,
        // not over file lines.
        if (line.empty()) continue;
        if (line.size() != panel.snps.size())
            input_error(
                path, cursor.line,
                "expected " + std::to_string(panel.snps.size()) + " alleles, found " + std::to_string(line.size()));
        if (line.find_first_not_of("01") != std::string_view::npos)
            input_error(path, cursor.line,
                        "alleles are written 0 (REF) or 1 (ALT), found " +
                            quoted(line.substr(line.find_first_not_of("01"), 1)));
        panel.haplotypes.emplace_back(line);
    }
    if (panel.haplotypes.empty() || panel.haplotypes.size() % 2 != 0)
        input_error(
            path, cursor.line,
            "expected an even number of haplotypes (two per person), found " + std::to_string(panel.haplotypes.size()));
    return panel;
}

std::vector<double> morgan_positions(const haplotype_panel& panel, const std::vector<int>& snps) {
    std::vector<double> morgans;
    for (const int snp : snps) {
        const panel_snp& s = panel.snps[static_cast<std::size_t>(snp)];
        double cm = 0;
        if (!parse_real(s.centimorgan, cm) || !std::isfinite(cm))
            input_error(panel.path, 1,
                        "SNP " + s.id + " has the cM position " + hapshare::quoted(s.centimorgan) +
                            ", which is not a number (--recombination map places crossovers by it)");
        // Both sides are divided by 100 before comparing, so equal cM values stay equal: after
        // 12.5 (0.125 Morgans) another 12.5 passes and 12.4 stops the run.
        if (!morgans.empty() && cm / 100 < morgans.back())
            input_error(panel.path, 1,
                        "SNP " + s.id + " lies at " + s.centimorgan +
                            " cM, before the SNP ahead of it (--recombination map needs cM positions that never "
                            "decrease)");
        morgans.push_back(cm / 100);
    }
    return morgans;
}

double alt_frequency(const haplotype_panel& panel, int snp) {
    long long alt = 0;
    for (const std::string& haplotype : panel.haplotypes) alt += haplotype[static_cast<std::size_t>(snp)] == '1';
    return static_cast<double>(alt) / static_cast<double>(panel.haplotypes.size());
}

double r_squared(const haplotype_panel& panel, int snp_a, int snp_b) {
    // Counted in integers, so that r² of a SNP with itself is exactly 1.
    long long a = 0, b = 0, both = 0;
    const long long n = static_cast<long long>(panel.haplotypes.size());
    for (const std::string& haplotype : panel.haplotypes) {
        const bool alt_a = haplotype[static_cast<std::size_t>(snp_a)] == '1';
        const bool alt_b = haplotype[static_cast<std::size_t>(snp_b)] == '1';
        a += alt_a;
        b += alt_b;
        both += alt_a && alt_b;
    }
    // Covariance and both variances are each scaled by n squared, which cancels in the ratio. With
    // n = 4, a = 2, b = 1, both = 1 the covariance is 4 - 2 = 2, the variance product 4 * 3 = 12,
    // and r² is 4 / 12 = 0.333.
    const double covariance = static_cast<double>(n * both - a * b);
    const double variance_product = static_cast<double>(a * (n - a)) * static_cast<double>(b * (n - b));
    return variance_product == 0 ? 0 : covariance * covariance / variance_product;
}

}  // namespace hapshare::simulate
