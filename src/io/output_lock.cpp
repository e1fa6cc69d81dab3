#include "io/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io/output_file.h"
#include "numeric/run_stop.h"

namespace hapshare {

std::string lock_path_for(const std::string& path) { return side_file_path(path, ".lock"); }

output_lock::output_lock(const std::string& path, const std::string& shown) : lock_path_(lock_path_for(path)) {
    // A holder removes the lock file as it ends; a run that opened the file
    // just before that would lock a name no longer there, so it checks that
    // the file it holds is still the one at the name, and tries again if not.
    for (;;) {
        const int fd = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) cannot_write(shown, errno == ELOOP ? EEXIST : errno);
        struct stat kind{};
        if (fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
            close(fd);
            cannot_write(shown, EEXIST);  // something else holds the lock file's name
        }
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
            mark_ = removal_on_signal(lock_path_);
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
    mark_ = removal_on_signal();
}

output_lock::~output_lock() { release(); }

void remove_stale_lock(const std::string& path) {
    const std::string lock_path = lock_path_for(path);
    const int fd = open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;  // none there (or not ours to touch)
    struct stat held{}, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        stat(lock_path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        unlink(lock_path.c_str());  // held by nobody but us: left by a run that was killed
    close(fd);
}

output_lock::output_lock(output_lock&& other) noexcept
    : lock_path_(std::move(other.lock_path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      mark_(std::move(other.mark_)) {}

output_lock& output_lock::operator=(output_lock&& other) noexcept {
    if (this != &other) {
        release();
        lock_path_ = std::move(other.lock_path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        mark_ = std::move(other.mark_);
    }
    return *this;
}

}  // namespace hapshare
