#pragma once
// An exclusive hold on an output file's name for the whole of a run, so that
// two runs writing the same file cannot interleave their outputs: the second
// stops at once. The hold is an flock() on a small lock file beside the
// output (".<name>.lock"), which the holder removes when it ends, and on the
// signals of signal_cleanup.h. The kernel drops the lock of a process that
// dies, so the empty lock file that a run killed by SIGKILL leaves never
// blocks a later one, which takes it over and removes it. (A lock the
// kernel alone holds, such as an abstract socket, would leave nothing, but
// would not be seen by a run on another machine sharing the directory over
// NFS, where flock() works.)
#include <string>

#include "io/signal_cleanup.h"

namespace hapshare {

class output_lock {
public:
    output_lock() = default;
    // Takes the hold on `path` (`shown` names it in messages). Stops the run
    // (status 1) when another run holds it, or when the lock file cannot be
    // made (the output could not be written either).
    output_lock(const std::string& path, const std::string& shown);
    ~output_lock();  // removes the lock file and lets go
    output_lock(output_lock&& other) noexcept;
    output_lock& operator=(output_lock&& other) noexcept;
    output_lock(const output_lock&) = delete;
    output_lock& operator=(const output_lock&) = delete;

private:
    void release();
    std::string lock_path_;
    int descriptor_ = -1;
    removal_on_signal mark_;
};

// Removes the lock file of `path` that a killed run left, unless a run holds
// it: a run that finds the work on `path` already done never takes the lock,
// so it would otherwise stay.
void remove_stale_lock(const std::string& path);

// The lock file's path for `path`: ".<name>.lock" in the same directory, or,
// for a name too long for that to fit the file system's limit of 255 bytes, a
// shortened name with a hash of the whole one (side_file_path).
std::string lock_path_for(const std::string& path);

}  // namespace hapshare
