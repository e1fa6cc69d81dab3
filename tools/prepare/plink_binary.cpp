/*
 * Reads a binary fileset into one source_data, keeping only the markers that pass the filter. The
 * .bim and .fam must be read first, because the .bed holds no counts of its own and its expected
 * size follows from theirs. After that check, each kept marker's block is fetched by its index
 * among all markers and unpacked into two alleles per person. Markers and their genotypes are
 * appended in step, so the two stay in the same order.
 */
#include "prepare/plink_binary.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "io/file_checks.h"
#include "numeric/run_stop.h"
#include "prepare/report_text.h"
#include "prepare/plink_fam.h"
#include "prepare/plink_map.h"
#include "prepare/plink_text.h"

namespace hapshare::prepare {

namespace {

using file_handle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

[[noreturn]] void bed_error(const std::string& path, const std::string& what) {
    stop_run(path + ": " + what + "\n", 1);
}

// Opens the .bed file and checks its header and its size against the
// numbers of markers and persons.
file_handle open_bed(const std::string& path, std::size_t marker_count, std::size_t block_bytes) {
    check_regular_input(path, path);
    file_handle file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) stop_run("can't open the file " + path + " for reading\n", 1);
    unsigned char header[3] = {0, 0, 0};
    const std::size_t got = std::fread(header, 1, 3, file.get());
    // A file shorter than three bytes is refused here as well, so the mode byte below was really
    // read.
    if (got < 3 || header[0] != 0x6c || header[1] != 0x1b)
        bed_error(path, "not a PLINK .bed file (it does not start with the bytes 0x6c 0x1b)");
    if (header[2] == 0x00)
        bed_error(path, "an individual-major .bed file; rewrite it SNP-major with plink --bfile PREFIX --make-bed");
    if (header[2] != 0x01) bed_error(path, "unknown .bed mode byte " + std::to_string(header[2]) + " (expected 1)");
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    // For 5 persons and 10 markers a block has 2 bytes and the file must have 3 + 10 * 2 = 23. A
    // size that does not match suggests that the three files do not belong together. The read
    // position is left at the end, so readers must seek first.
    const std::size_t expected = 3 + marker_count * block_bytes;
    if (size < 0 || static_cast<std::size_t>(size) != expected)
        bed_error(path, "holds " + std::to_string(size) + " bytes, but " + std::to_string(marker_count) +
                            " markers of the .bim and " + std::to_string(block_bytes) +
                            " bytes each for the persons of the .fam need " + std::to_string(expected));
    return file;
}

}  // namespace

source_data read_plink_binary(const std::string& prefix, const marker_filter& filter) {
    const std::string bed_path = prefix + ".bed", bim_path = prefix + ".bim", fam_path = prefix + ".fam";
    source_data d;
    std::vector<source_marker> all = read_bim(bim_path);
    d.persons = read_fam(fam_path);
    const std::size_t persons = d.persons.size();
    // Rounds up to whole bytes: 4 persons need 1 byte, 5 need 2.
    const std::size_t block_bytes = (persons + 3) / 4;
    file_handle bed = open_bed(bed_path, all.size(), block_bytes);

    genotype_table& g = d.genotypes;
    g.row_count = static_cast<int>(persons);
    std::vector<unsigned char> block(block_bytes);
    for (std::size_t j = 0; j < all.size(); ++j) {
        // j counts dropped markers too, since their blocks still take up room in the .bed.
        if (!keep_marker(filter, all[j], d.markers)) continue;
        source_marker m = all[j];
        std::vector<std::string> letters;
        const int a1 = letter_index(letters, m.alleles[0]);  // -1 for the missing letter "0"
        const int a2 = letter_index(letters, m.alleles[1]);
        // Replaced only after both letters have been looked up, because the two calls above still
        // read the old pair.
        m.alleles = letters;
        // Indexed by the 2-bit code; a missing letter puts -1, untyped, into the pairs that use
        // it.
        const int pair_of[4][2] = {{a1, a1}, {-1, -1}, {a1, a2}, {a2, a2}};
        // With 2-byte blocks, marker 2 starts at byte 3 + 2 * 2 = 7.
        if (std::fseek(bed.get(), static_cast<long>(3 + j * block_bytes), SEEK_SET) != 0 ||
            std::fread(block.data(), 1, block_bytes, bed.get()) != block_bytes)
            bed_error(bed_path, "cannot read the genotypes of marker " + m.id);
        const std::size_t base = g.alleles.size();
        g.alleles.resize(base + persons * 2);
        for (std::size_t r = 0; r < persons; ++r) {
            // Person r = 5 sits in byte 1, shifted right by 2 bits: if that byte is 0x0c, the code
            // is 3, both alleles A2.
            const int code = (block[r / 4] >> (2 * (r % 4))) & 3;
            g.alleles[base + 2 * r] = static_cast<std::int16_t>(pair_of[code][0]);
            g.alleles[base + 2 * r + 1] = static_cast<std::int16_t>(pair_of[code][1]);
        }
        g.markers.push_back(std::move(m));
    }
    d.description = "read " + count_of(persons, "person", "persons") + " from " + fam_path + " and " +
                    count_of(all.size(), "marker", "markers") + " from " + bim_path + " and " + bed_path;
    return d;
}

}  // namespace hapshare::prepare
