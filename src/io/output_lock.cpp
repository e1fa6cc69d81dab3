#include "io/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "io/output_file.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

constexpr std::size_t name_limit = 255;

// FNV-1a over the name: only needs to tell long names apart.
unsigned long long name_hash(const std::string& name) {
    unsigned long long h = 14695981039346656037ull;
    for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::string lock_path_for(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    std::string lock_name(1, '.');
    lock_name.append(name).append(".lock");
    if (lock_name.size() > name_limit) {
        char hash[24];
        std::snprintf(hash, sizeof hash, "-%016llx", name_hash(name));
        lock_name.assign(1, '.').append(name, 0, name_limit - 1 - 17 - 5).append(hash).append(".lock");
    }
    return (target.has_parent_path() ? target.parent_path() / lock_name : std::filesystem::path(lock_name)).string();
}

output_lock::output_lock(const std::string& path, const std::string& shown) : lock_path_(lock_path_for(path)) {
    // A holder removes the lock file as it ends; a run that opened the file
    // just before that would lock a name no longer there, so it checks that
    // the file it holds is still the one at the name, and tries again if not.
    for (;;) {
        const int fd = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) cannot_write(shown, errno);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK)
                stop_run("can't write the file " + shown + ": another hapshare run is writing it (lock file " +
                             lock_path_ + "); wait for that run to end or name another output file\n",
                         1);
            cannot_write(shown, error);
        }
        struct stat held{}, named{};
        if (fstat(fd, &held) == 0 && stat(lock_path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            descriptor_ = fd;
            return;
        }
        close(fd);
    }
}

void output_lock::release() {
    if (descriptor_ < 0) return;
    unlink(lock_path_.c_str());  // while still held, so nobody locks a removed file unawares
    close(descriptor_);
    descriptor_ = -1;
}

output_lock::~output_lock() { release(); }

output_lock::output_lock(output_lock&& other) noexcept
    : lock_path_(std::move(other.lock_path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

output_lock& output_lock::operator=(output_lock&& other) noexcept {
    if (this != &other) {
        release();
        lock_path_ = std::move(other.lock_path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

}  // namespace hapshare
