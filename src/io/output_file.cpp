#include "io/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "io/text_input.h"
#include "numeric/run_stop.h"

namespace hapshare {

void cannot_write(const std::string& shown, int error) {
    stop_run("can't write the file " + shown + ": " + std::strerror(error) + "\n", 1);
}

namespace {

// mkstemp fills in the Xs.
const std::string temporary_suffix = ".XXXXXX";

}  // namespace

bool is_temporary_of(const std::string& entry, const std::string& name) {
    return entry.size() == 1 + name.size() + temporary_suffix.size() && entry[0] == '.' &&
           entry.compare(1, name.size(), name) == 0 && entry[1 + name.size()] == '.';
}

output_file::output_file(std::string path, std::string shown)
    : path_(std::move(path)), shown_(shown.empty() ? path_ : std::move(shown)) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path_, ignored)) cannot_write(shown_, EISDIR);
    const std::filesystem::path target(path_);
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string name(1, '.');
    name.append(target.filename().string()).append(temporary_suffix);
    std::string pattern = (directory / name).string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) cannot_write(shown_, errno);
    temporary_path_ = pattern;
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    file_ = fdopen(descriptor, "w");
    if (file_ == nullptr) {
        const int error = errno;
        close(descriptor);
        std::remove(temporary_path_.c_str());
        cannot_write(shown_, error);
    }
}

output_file::~output_file() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temporary_path_.empty()) std::remove(temporary_path_.c_str());
}

void output_file::finish() {
    errno = 0;
    const bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0 || fsync(fileno(file_)) != 0;
    const int error = errno != 0 ? errno : EIO;
    const bool close_failed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed || close_failed) cannot_write(shown_, failed ? error : errno);
}

void output_file::publish() {
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) cannot_write(shown_, errno);
    temporary_path_.clear();
}

void write_file(const std::string& path, const std::string& text) {
    output_file out(path);
    std::fwrite(text.data(), 1, text.size(), out.stream());
    out.commit();
}

}  // namespace hapshare
