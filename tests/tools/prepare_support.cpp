/*
 * Helpers that let tests run the preparation program in-process and compare what it leaves on
 * disk: status and both output streams are captured, a run's files are joined into one string, and
 * VCF input is converted through htslib.
 */
#include "tools/prepare_support.h"

#include <htslib/vcf.h>

#include <sstream>

#include "prepare/command_line.h"

namespace hapshare::prepare::testing {

prepare_result run_prepare_in(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    // The pointers borrow from args, which outlives the call.
    std::vector<const char*> argv = {"hapshare-prepare"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    prepare_result r;
    hapshare::testing::in_directory(
        dir, [&] { r.status = prepare_main(static_cast<int>(argv.size()), argv.data(), out, err); });
    r.out = out.str();
    r.err = err.str();
    return r;
}

void copy_fixture(const hapshare::testing::temp_dir& dir, const std::string& name) {
    std::filesystem::copy_file(std::filesystem::path(HAPSHARE_SOURCE_DIR) / "tests/tools/fixtures" / name,
                               dir.path() / name);
}

std::string run_files(const std::filesystem::path& run_dir, const std::string& pedigree_name) {
    std::string all;
    // The c_str() gives the braced list one element type, const char*; the heading before each
    // text shows which file a difference is in.
    for (const std::string name : {"parameters", pedigree_name.c_str(), "alleles.tsv", "families.tsv"})
        all += "== " + name + "\n" + hapshare::testing::read_file(run_dir / name);
    return all;
}

// Without a newline, npos + 1 wraps to 0 and the whole report comes back.
std::string without_first_line(const std::string& report) { return report.substr(report.find('\n') + 1); }

bool rewrite_vcf(const std::filesystem::path& from, const std::filesystem::path& to, const char* mode) {
    htsFile* in = bcf_open(from.c_str(), "r");
    if (!in) return false;
    bcf_hdr_t* header = bcf_hdr_read(in);
    htsFile* out = bcf_open(to.c_str(), mode);
    bool ok = header && out && bcf_hdr_write(out, header) == 0;
    bcf1_t* record = bcf_init();
    while (ok && bcf_read(in, header, record) == 0) ok = bcf_write(out, header, record) == 0;
    bcf_destroy(record);
    if (header) bcf_hdr_destroy(header);
    // Closing comes before the test of ok, so the output is closed even after a failed write, and
    // a failed final flush also gives false.
    if (out) ok = hts_close(out) == 0 && ok;
    hts_close(in);
    return ok;
}

}  // namespace hapshare::prepare::testing
