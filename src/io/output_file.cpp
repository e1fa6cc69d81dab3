#include "io/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "io/file_checks.h"
#include "io/signal_cleanup.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

constexpr std::size_t name_limit = 255;  // bytes of one name in a directory (NAME_MAX)

bool named_temporaries = false;

// A temporary name's end: a dot and six characters (mkstemp fills in the Xs).
const std::string temporary_suffix = ".XXXXXX";

// FNV-1a over the name: only needs to tell long names apart.
unsigned long long name_hash(const std::string& name) {
    unsigned long long h = 14695981039346656037ull;
    for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string directory_of(const std::string& path) {
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

[[noreturn]] void not_regular(const std::string& shown, const std::string& kind) {
    stop_run("can't write the file " + shown + ": it is " + kind + ", not a regular file\n", 1);
}

// Replacing the file that the program's own output or errors go to would
// lose what it prints after the commit (it would go to the removed file).
void check_not_standard_stream(const std::string& path, const std::string& shown) {
    struct stat target{};
    if (stat(path.c_str(), &target) != 0) return;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open_file{};
        if (fstat(stream, &open_file) == 0 && S_ISREG(open_file.st_mode) && open_file.st_dev == target.st_dev &&
            open_file.st_ino == target.st_ino)
            stop_run("can't write the file " + shown + ": it is the file this program's " +
                         (stream == STDOUT_FILENO ? "output" : "error output") +
                         " goes to; name another file, or send the output elsewhere\n",
                     1);
    }
}

// Where the file goes: `path` itself, or the regular file a symbolic link
// there points to. Anything else that exists there is refused.
std::string writable_target(const std::string& path, const std::string& shown) {
    struct stat named{};
    if (lstat(path.c_str(), &named) != 0) return path;
    if (S_ISDIR(named.st_mode)) cannot_write(shown, EISDIR);
    const std::string kind = irregular_kind(path);
    if (!kind.empty()) not_regular(shown, kind);
    check_not_standard_stream(path, shown);
    if (S_ISREG(named.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) cannot_write(shown, errno);
    return resolved;
}

// A name beyond the file system's limit would be found out only when the
// file is put in place, after the work; find it now.
void check_name_length(const std::string& path, const std::string& shown) {
    if (path.size() >= PATH_MAX) cannot_write(shown, ENAMETOOLONG);
    const long limit = pathconf(directory_of(path).c_str(), _PC_NAME_MAX);
    const std::size_t length = std::filesystem::path(path).filename().string().size();
    if (length > (limit > 0 ? static_cast<std::size_t>(limit) : name_limit)) cannot_write(shown, ENAMETOOLONG);
}

std::string random_suffix() {
    thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<unsigned long long>(getpid())};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(".");
    for (int i = 0; i < 6; ++i) suffix += letters[generator() % 36];
    return suffix;
}

// Gives the unnamed file behind `descriptor` the name `name`; errno tells why not.
bool link_unnamed(int descriptor, const std::string& name) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", descriptor);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // No /proc: a privileged process can link the descriptor itself.
    return linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A named temporary file beside `path`, with the usual permissions (mkstemp
// makes it private). Returns its descriptor; the name goes to `name`.
int make_named_temporary(const std::string& path, const std::string& shown, std::string& name) {
    std::string pattern = side_file_path(path, temporary_suffix);
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) cannot_write(shown, errno);
    name = pattern;
    fchmod(descriptor, 0666 & ~process_umask());
    return descriptor;
}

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

void prefer_named_temporaries(bool named) { named_temporaries = named; }

void cannot_write(const std::string& shown, int error) {
    stop_run("can't write the file " + shown + ": " + std::strerror(error) + "\n", 1);
}

std::string name_that_fits(const std::string& name, std::size_t kept_ending) {
    if (name.size() <= name_limit) return name;
    kept_ending = std::min(kept_ending, name_limit - 18);
    char hash[24];
    std::snprintf(hash, sizeof hash, "-%016llx", name_hash(name));
    return name.substr(0, name_limit - 17 - kept_ending) + hash + name.substr(name.size() - kept_ending);
}

std::string side_file_path(const std::string& path, const std::string& suffix) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    std::string side(1, '.');
    side.append(name).append(suffix);
    if (side.size() > name_limit) {
        // The hash is of the name alone, so that every side file of one
        // name starts alike whatever its suffix holds.
        char hash[24];
        std::snprintf(hash, sizeof hash, "-%016llx", name_hash(name));
        side.assign(1, '.').append(name, 0, name_limit - 18 - std::min(suffix.size(), name_limit - 19));
        side.append(hash).append(suffix);
    }
    return (target.has_parent_path() ? target.parent_path() / side : std::filesystem::path(side)).string();
}

bool is_temporary_of(const std::string& entry, const std::string& name) {
    const std::string pattern = std::filesystem::path(side_file_path(name, temporary_suffix)).filename().string();
    return entry.size() == pattern.size() && entry.compare(0, pattern.size() - 6, pattern, 0, pattern.size() - 6) == 0;
}

output_file::output_file(std::string path, std::string shown, bool durable)
    : path_(std::move(path)), shown_(shown.empty() ? path_ : std::move(shown)), durable_(durable) {
    path_ = writable_target(path_, shown_);
    check_name_length(path_, shown_);
    int descriptor = named_temporaries ? -1 : open(directory_of(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (named_temporaries) errno = EOPNOTSUPP;
    if (descriptor < 0) {
        // A kernel or file system without unnamed files says so in one of
        // these ways; anything else is the directory's fault.
        if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOTSUP) cannot_write(shown_, errno);
        descriptor = make_named_temporary(path_, shown_, temporary_path_);
        temporary_mark_ = removal_on_signal(temporary_path_);
    }
    descriptor_ = descriptor;
    // The stream writes through write_through, which keeps the reason of the
    // first failed write: a stream's own error flag does not say why.
    const cookie_io_functions_t functions{nullptr, write_through, nullptr, nullptr};
    file_ = fopencookie(this, "w", functions);
    if (file_ == nullptr) {
        const int error = errno;
        close(descriptor_);
        descriptor_ = -1;
        if (!temporary_path_.empty()) std::remove(temporary_path_.c_str());
        cannot_write(shown_, error);
    }
}

ssize_t output_file::write_through(void* cookie, const char* data, std::size_t size) {
    output_file& out = *static_cast<output_file*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(out.descriptor_, data + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (out.write_error_ == 0) out.write_error_ = wrote < 0 ? errno : ENOSPC;
            // A cookie's write must not return a negative count: glibc takes
            // -1 as a huge one and copies past the end of the caller's text.
            // 0 (or a short count) is how it learns of the error.
            return static_cast<ssize_t>(done);
        }
        done += static_cast<std::size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
}

void output_file::close_stream() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
}

output_file::~output_file() {
    close_stream();
    if (!temporary_path_.empty()) std::remove(temporary_path_.c_str());
    if (!staged_path_.empty()) std::remove(staged_path_.c_str());
}

int output_file::flush_error() {
    errno = 0;
    const bool failed = std::fflush(file_) != 0 || std::ferror(file_) != 0 || write_error_ != 0;
    return !failed ? 0 : write_error_ != 0 ? write_error_ : errno != 0 ? errno : EIO;
}

int output_file::sync_error() { return durable_ && fsync(descriptor_) != 0 ? errno : 0; }

void output_file::finish() { finish_all({this}); }

void output_file::finish_all(const std::vector<output_file*>& files, const std::function<void()>& meanwhile) {
    const std::size_t n = files.size();
    std::vector<int> flushed(n), synced(n);
    for (std::size_t i = 0; i < n; ++i) flushed[i] = files[i]->flush_error();
    // Each fsync waits for the disk; side by side they share the wait. The
    // first file (unless the caller has other work meanwhile), and any for
    // which no thread can be had, on the caller.
    std::vector<std::thread> helpers;
    std::vector<char> on_caller(n, 1);
    for (std::size_t i = meanwhile ? 0 : 1; i < n; ++i) {
        if (flushed[i] != 0 || !files[i]->durable_) continue;
        try {
            helpers.emplace_back([&files, &synced, i] { synced[i] = files[i]->sync_error(); });
            on_caller[i] = 0;
        } catch (const std::system_error&) {
        }
    }
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            for (std::thread& helper : helpers) helper.join();
            throw;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (flushed[i] == 0 && on_caller[i]) synced[i] = files[i]->sync_error();
    for (std::thread& helper : helpers) helper.join();
    for (std::size_t i = 0; i < n; ++i) {
        if (flushed[i] != 0) cannot_write(files[i]->shown_, flushed[i]);
        if (synced[i] != 0) cannot_write(files[i]->shown_, synced[i]);
        files[i]->close_named();
    }
}

void output_file::close_named() {
    if (!temporary_path_.empty()) {
        // The named file is complete; close it now, where NFS reports late
        // write errors.
        std::fclose(file_);
        file_ = nullptr;
        const bool close_failed = close(descriptor_) != 0;
        descriptor_ = -1;
        if (close_failed) cannot_write(shown_, errno);
    }
}

void output_file::stage() {
    if (temporary_path_.empty() && staged_path_.empty()) {
        // Link the unnamed file to a fresh name beside the target.
        const int descriptor = descriptor_;
        for (int attempt = 0;; ++attempt) {
            std::string name = side_file_path(path_, random_suffix());
            removal_on_signal mark(name);
            if (link_unnamed(descriptor, name)) {
                staged_path_ = std::move(name);
                temporary_mark_ = std::move(mark);
                break;
            }
            if (errno == EEXIST && attempt < 100) continue;
            if (errno != EPERM && errno != ENOENT && errno != EXDEV) cannot_write(shown_, errno);
            // Nothing may link it: copy it into a named temporary file.
            std::string copy;
            const int target = make_named_temporary(path_, shown_, copy);
            removal_on_signal copy_mark(copy);
            staged_path_ = copy;
            temporary_mark_ = std::move(copy_mark);
            char buffer[65536];
            bool failed = false;
            errno = 0;
            for (off_t offset = 0;;) {
                const ssize_t got = pread(descriptor, buffer, sizeof buffer, offset);
                if (got <= 0) {
                    failed = got < 0;
                    break;
                }
                failed = write(target, buffer, static_cast<std::size_t>(got)) != got;
                if (failed) break;
                offset += got;
            }
            const int error = errno != 0 ? errno : EIO;
            if (failed || fsync(target) != 0) {
                const int reason = failed ? error : errno;
                close(target);
                cannot_write(shown_, reason);
            }
            if (close(target) != 0) cannot_write(shown_, errno);
            break;
        }
    }
}

void output_file::place() {
    stage();
    const std::string& from = temporary_path_.empty() ? staged_path_ : temporary_path_;
    if (std::rename(from.c_str(), path_.c_str()) != 0) cannot_write(shown_, errno);
    temporary_path_.clear();
    staged_path_.clear();
    temporary_mark_ = removal_on_signal();
    close_stream();
}

void output_file::publish() {
    const signals_held hold;
    stage();
    place();
    if (durable_) sync_directory_of(path_);
}

void sync_directories_of(const std::vector<std::string>& paths) {
    std::vector<std::string> done;
    for (const std::string& path : paths) {
        const std::string directory = directory_of(path);
        if (std::find(done.begin(), done.end(), directory) != done.end()) continue;
        done.push_back(directory);
        sync_directory_of(path);
    }
}

void sync_directory_of(const std::string& path) {
    const int descriptor = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    (void)fsync(descriptor);  // the names are in place whether or not this reaches the disk
    close(descriptor);
}

void write_file(const std::string& path, const std::string& text, bool durable) {
    if (durable) return write_files_together({{path, text}});
    output_file out(path, "", false);
    std::fwrite(text.data(), 1, text.size(), out.stream());
    out.commit();
}

void write_files_together(const std::vector<file_text>& files) {
    output_group group;
    for (const file_text& f : files) group.add(f.path);
    for (std::size_t i = 0; i < files.size(); ++i)
        std::fwrite(files[i].text.data(), 1, files[i].text.size(), group.stream(i));
    group.commit();
}

output_group::output_group(const std::string& directory, bool durable) : directory_(directory), durable_(durable) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The outermost missing directory, the one to remove after a failure.
    for (fs::path p = fs::absolute(directory, error); !p.empty() && !fs::exists(p, error); p = p.parent_path()) {
        made_ = p.string();
        if (p == p.parent_path()) break;
    }
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory, error)) {
        const int reason = error ? error.value() : ENOTDIR;
        stop_run("can't create the directory " + directory + ": " + std::strerror(reason) + "\n", 1);
    }
}

output_group::~output_group() {
    outputs_.clear();  // drops every file not committed
    if (committed_ || made_.empty()) return;
    // Only the directories this group made, and only while empty.
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::path p = fs::absolute(directory_, error); p.string().size() >= made_.size(); p = p.parent_path())
        if (!fs::remove(p, error)) break;
}

std::FILE* output_group::add(const std::string& name) {
    const std::string path = directory_.empty() ? name : (std::filesystem::path(directory_) / name).string();
    outputs_.push_back(std::make_unique<output_file>(path, "", durable_));
    paths_.push_back(path);
    return outputs_.back()->stream();
}

void output_group::commit() {
    std::vector<output_file*> files;
    for (const auto& out : outputs_) files.push_back(out.get());
    output_file::finish_all(files);
    // Every file gets its name first, then they all take their places, with
    // nothing between the renames.
    {
        const signals_held hold;
        for (const auto& out : outputs_) out->stage();
        for (const auto& out : outputs_) out->place();
        committed_ = true;
    }
    if (durable_) sync_directories_of(paths_);
}

void write_files_in_directory(const std::string& directory, const std::vector<file_text>& files) {
    output_group group(directory);
    for (const file_text& f : files) std::fwrite(f.text.data(), 1, f.text.size(), group.add(f.path));
    group.commit();
}

}  // namespace hapshare
