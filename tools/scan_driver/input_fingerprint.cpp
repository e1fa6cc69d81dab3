/*
 * Names the files an input consists of and reads each one through once, counting its bytes and
 * feeding them to an MD5 digest in the same pass. The digest state lives in a small owner object
 * made anew for each file. A file that cannot be opened or read stops the run with the system's
 * reason.
 */
#include "scan_driver/input_fingerprint.h"

#include <htslib/hts.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "numeric/run_stop.h"

namespace hapshare::scan {

namespace {

// Owns one htslib digest state from construction to destruction. Copying is deleted because two
// owners would destroy the same state twice.
struct md5_context {
    hts_md5_context* context = hts_md5_init();
    ~md5_context() {
        if (context != nullptr) hts_md5_destroy(context);
    }
    md5_context() {
        if (context == nullptr) run_error("allocation failure");
    }
    md5_context(const md5_context&) = delete;
    md5_context& operator=(const md5_context&) = delete;

    // Finishes the digest, so it is called once, after the last update. The text buffer holds 32
    // hex digits and the closing zero byte.
    std::string hex() {
        unsigned char digest[16];
        char text[33];
        hts_md5_final(digest, context);
        hts_md5_hex(text, digest);
        return text;
    }
};

[[noreturn]] void cannot_read(const std::string& path, int error) {
    stop_run("can't open the file " + path + " for reading: " + std::strerror(error) + "\n", 1);
}

}  // namespace

std::vector<std::string> input_paths(const prepare::prepare_options& o) {
    std::vector<std::string> paths;
    switch (o.kind) {
        case prepare::input_kind::plink_text: paths = {o.prefix + ".ped", o.prefix + ".map"}; break;
        case prepare::input_kind::plink_binary: paths = {o.prefix + ".bed", o.prefix + ".bim", o.prefix + ".fam"}; break;
        case prepare::input_kind::vcf: paths = {o.vcf_file, o.fam_file}; break;
    }
    if (!o.pheno_file.empty()) paths.push_back(o.pheno_file);
    if (!o.marker_list.empty()) paths.push_back(o.marker_list);
    return paths;
}

std::vector<input_file> fingerprint_inputs(const std::vector<std::string>& paths) {
    std::vector<input_file> files;
    std::vector<char> buffer(1 << 20);
    for (const std::string& path : paths) {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (!file) cannot_read(path, errno);
        md5_context md5;
        input_file entry{path, 0, {}};
        for (;;) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
            if (got > 0) hts_md5_update(md5.context, buffer.data(), static_cast<unsigned long>(got));
            entry.size += static_cast<long long>(got);
            // A short read means the end of the file or an error, which ferror tells apart below.
            // A file of exactly 1 MiB takes a second pass that reads nothing.
            if (got < buffer.size()) break;
        }
        // A directory opens but cannot be read.
        if (std::ferror(file.get())) cannot_read(path, errno != 0 ? errno : EIO);
        entry.md5 = md5.hex();
        files.push_back(std::move(entry));
    }
    return files;
}

std::string md5_hex(const std::string& bytes) {
    md5_context md5;
    hts_md5_update(md5.context, bytes.data(), static_cast<unsigned long>(bytes.size()));
    return md5.hex();
}

}  // namespace hapshare::scan
