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

mode_t process_umask() {
    // Reading the umask means setting it; two threads doing that at once
    // could leave it 0 for good, so it is read once.
    static const mode_t mask = [] {
        const mode_t value = umask(0);
        umask(value);
        return value;
    }();
    return mask;
}

bool is_temporary_of(const std::string& entry, const std::string& name) {
    return entry.size() == 1 + name.size() + temporary_suffix.size() && entry[0] == '.' &&
           entry.compare(1, name.size(), name) == 0 && entry[1 + name.size()] == '.';
}

output_file::output_file(std::string path, std::string shown, bool durable)
    : path_(std::move(path)), shown_(shown.empty() ? path_ : std::move(shown)), durable_(durable) {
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
    fchmod(descriptor, 0666 & ~process_umask());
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

void output_file::write(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && write_error_ == 0)
        write_error_ = errno != 0 ? errno : EIO;
}

void output_file::finish() {
    errno = 0;
    const bool failed =
        std::fflush(file_) != 0 || std::ferror(file_) != 0 || (durable_ && fsync(fileno(file_)) != 0);
    const int error = write_error_ != 0 ? write_error_ : errno != 0 ? errno : EIO;
    const bool close_failed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed || close_failed) cannot_write(shown_, failed ? error : errno);
}

void output_file::publish() {
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) cannot_write(shown_, errno);
    temporary_path_.clear();
}

void write_file(const std::string& path, const std::string& text, bool durable) {
    output_file out(path, "", durable);
    out.write(text);
    out.commit();
}

}  // namespace hapshare
