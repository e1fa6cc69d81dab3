/*
 * Classifies paths by their stat mode and compares them by identity. irregular_kind words what it
 * finds through file_kind_text, and check_regular_input turns a non-empty answer into a stop.
 */
#include "io/file_checks.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "numeric/run_stop.h"

namespace hapshare {

bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Equivalence covers hard links and symbolic links, which differ as text; an error here falls
    // through to comparing names.
    if (fs::exists(a, error) && fs::exists(b, error)) {
        const bool same = fs::equivalent(a, b, error);
        if (!error) return same;
    }
    // weakly_canonical resolves the part that exists and normalises the rest, so a file not yet
    // created can still be compared.
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, error), error);
    return pa == pb;
}

std::string file_kind_text(unsigned mode) {
    // The mask drops the permission bits: 0100644 becomes 0100000, a regular file.
    switch (mode & S_IFMT) {
        case S_IFREG: return "a regular file";
        case S_IFDIR: return "a directory";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFIFO: return "a named pipe (FIFO)";
        case S_IFSOCK: return "a socket";
        case S_IFLNK: return "a symbolic link";
        default: return "a file of unknown type";
    }
}

std::string irregular_kind(const std::string& path) {
    struct stat named{};
    // lstat looks at the link itself, so that a link can be told from its target.
    if (lstat(path.c_str(), &named) != 0 || S_ISREG(named.st_mode)) return {};
    if (!S_ISLNK(named.st_mode)) return file_kind_text(named.st_mode);
    struct stat target{};
    if (stat(path.c_str(), &target) != 0) return "a symbolic link to a missing file";
    if (S_ISREG(target.st_mode)) return {};
    return "a symbolic link to " + file_kind_text(target.st_mode);
}

void check_regular_input(const std::string& path, const std::string& shown) {
    const std::string kind = irregular_kind(path);
    if (!kind.empty() && kind != "a symbolic link to a missing file")
        stop_run("can't read the file " + shown + ": it is " + kind + ", not a regular file\n", 1);
}

}  // namespace hapshare
