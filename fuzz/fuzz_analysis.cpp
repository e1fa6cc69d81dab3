// libFuzzer target: the whole analysis (reading, reconstruction, merging,
// test, p-value report) on small runs generated from the input bytes. Most
// generated families are Mendelian (children take one haplotype from each
// parent), then bytes knock out alleles, flip a few (typing errors) and pick
// the run's switches, so every stage and its stops are reached. The run works
// in a private temporary directory with standard input and output on
// /dev/null.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/analysis.h"
#include "numeric/memory_budget.h"

namespace {

struct byte_source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t next = 0;
    int take(int range) { return next < size ? data[next++] % range : 0; }
};

void write_text(const char* name, const std::string& text) {
    std::FILE* file = std::fopen(name, "w");
    if (file == nullptr) std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A small budget: runs whose enumeration would need more stop at the
    // memory guard instead of taking seconds each.
    hapshare::set_memory_limit(std::size_t{16} << 20);
    char directory[] = "/tmp/hapshare-fuzz-XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0) std::abort();
    if (std::freopen("/dev/null", "r", stdin) == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_source in{data, size};
    const int families = 1 + in.take(4);
    const int markers = 1 + in.take(5);
    const int segment_length = 1 + in.take(2);  // longer segments of untyped parents enumerate slowly
    const int replicates = 1 + in.take(4);
    const int merge = in.take(2);
    const int analysis = in.take(4) == 0 ? 1 : 2;
    const int centre = in.take(2);
    // Now and then markers of many alleles (the enumeration's guards), and
    // traits large enough to overflow the test's sums.
    const int wide = in.take(8);
    const bool huge_traits = in.take(16) == 0;
    int alleles[8];
    std::string positions, allele_line;
    int position = 100000;
    for (int j = 0; j < markers; ++j) {
        alleles[j] = 1 + in.take(3);
        if (wide == 1) {
            const int choice = in.take(3);
            alleles[j] = choice == 0 ? 10 : choice == 1 ? 200000 : 2147483647;
        }
        position += 50000 * in.take(3);  // repeated positions now and then
        positions += std::to_string(position) + " ";
        allele_line += std::to_string(alleles[j]) + " ";
    }

    std::string pedigree = "header\n";
    int persons = 0;
    for (int f = 1; f <= families; ++f) {
        int haplotype[4][8];  // father's two, mother's two
        for (auto& h : haplotype)
            for (int j = 0; j < markers; ++j) h[j] = in.take(alleles[j]);
        const int children = 1 + in.take(3);
        for (int p = 0; p < 2 + children; ++p) {
            int first = 2 * (p == 1), second = 2 * (p == 1) + 1;
            if (p >= 2) {
                first = in.take(2);
                second = 2 + in.take(2);
            }
            std::string line = std::to_string(f) + " " + std::to_string(++persons) + " 0 0 " +
                               std::to_string(in.take(7) - 3) + "." + std::to_string(in.take(10)) +
                               (huge_traits ? "e153" : "");
            for (int j = 0; j < markers; ++j) {
                int a = haplotype[first][j], b = haplotype[second][j];
                const int damage = in.take(16);
                if (damage == 1) a = -1;
                if (damage == 2) b = -1;
                if (damage == 3) a = b = -1;
                if (damage == 4) a = (a + 1) % alleles[j];  // a typing error, now and then
                line += " " + std::to_string(a) + " " + std::to_string(b);
            }
            pedigree += line + "\n";
        }
    }
    const std::string parameters = "fuzz\n\n" + std::to_string(analysis) + "\n\nped.txt out.txt\n\n" +
                                   std::to_string(centre) + "\n\n" + std::to_string(markers) + "\n\n" + positions +
                                   "\n\n" + allele_line + "\n\n" + std::to_string(replicates) + "\n\n" +
                                   std::to_string(persons) + "\n\n\n" + std::to_string(segment_length) + "\n\n" +
                                   std::to_string(merge) + "\n\n0." + std::to_string(in.take(40)) + "\n";
    write_text("parameters", parameters);
    write_text("ped.txt", pedigree);
    (void)hapshare::run_analysis(hapshare::analysis_request{});
    std::remove("out.txt");
    std::remove("out.pvalues.tsv");
    std::remove("mergerare.txt");
    return 0;
}
