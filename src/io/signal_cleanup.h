#pragma once
// Files a program removes when a signal ends it. The outputs a run writes
// live as unnamed files until they are committed, so nothing of them is left
// whatever ends the process; what has a name for a while (a lock file, the
// temporary file on a file system without unnamed files, a committed file
// between its link and its rename) is registered here, and the handlers
// remove it on Ctrl-C (SIGINT), SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM,
// SIGXCPU, SIGUSR1 and SIGUSR2, then end the process by the same signal.
// SIGXFSZ (a file-size limit) is ignored instead: the write then fails with
// EFBIG and the run stops with its usual message, removing its files.
//
// A signal that arrives while outputs are being committed waits until the
// commit is over, so that it ends the run with the earlier files or the new
// ones, never with some of each. SIGKILL cannot be caught: it leaves a lock
// file at most (harmless, see output_lock.h).
#include <string>

namespace hapshare {

// Installs the handlers; programs call it once, first thing. Library callers
// and tests that do not leave their registered names alone.
void clean_up_on_signals();

// A name to remove if a signal ends the process, for as long as the object
// lives (it does not remove the file itself).
class removal_on_signal {
public:
    removal_on_signal() = default;
    explicit removal_on_signal(const std::string& path);
    ~removal_on_signal();
    removal_on_signal(removal_on_signal&& other) noexcept;
    removal_on_signal& operator=(removal_on_signal&& other) noexcept;
    removal_on_signal(const removal_on_signal&) = delete;
    removal_on_signal& operator=(const removal_on_signal&) = delete;

private:
    int slot_ = -1;
};

// While one lives, a caught signal only records itself; the last one to end
// acts on it (removes the registered names, then ends the process).
class signals_held {
public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
};

}  // namespace hapshare
