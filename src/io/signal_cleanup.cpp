#include "io/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace hapshare {

namespace {

// A fixed table that a handler can read while another thread changes it:
// each slot carries a sequence number that is odd while its path is being
// written, and a handler uses a path only when the number was even and the
// same before and after it copied the path.
struct slot {
    std::atomic<bool> taken{false};
    std::atomic<unsigned> sequence{0};
    char path[PATH_MAX] = {};
};

constexpr int slot_count = 64;
slot slots[slot_count];

std::atomic<int> holds{0};       // live signals_held objects
std::atomic<int> pending{0};     // a signal that came while held

void write_path(slot& s, const char* text, std::size_t length) {
    s.sequence.fetch_add(1);  // odd: being written
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(s.path, text, length);
    s.path[length] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    s.sequence.fetch_add(1);  // even again
}

void remove_registered() {
    for (slot& s : slots) {
        const unsigned before = s.sequence.load();
        if ((before & 1) != 0 || !s.taken.load()) continue;
        char copy[PATH_MAX];
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::size_t i = 0;
        for (; i + 1 < sizeof copy && s.path[i] != '\0'; ++i) copy[i] = s.path[i];
        copy[i] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (s.sequence.load() != before || copy[0] == '\0') continue;
        unlink(copy);
    }
}

[[noreturn]] void end_by(int signal_number) {
    remove_registered();
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // for a signal whose default is to go on
}

void on_signal(int signal_number) {
    if (holds.load() > 0) {
        pending.store(signal_number);
        return;
    }
    end_by(signal_number);
}

constexpr int caught[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2};

}  // namespace

void clean_up_on_signals() {
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (const int s : caught) sigaddset(&action.sa_mask, s);
    for (const int s : caught) {
        struct sigaction previous{};
        // A signal ignored by whoever started the program (nohup) stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

removal_on_signal::removal_on_signal(const std::string& path) {
    if (path.empty() || path.size() >= PATH_MAX) return;
    for (int i = 0; i < slot_count; ++i) {
        bool expected = false;
        if (!slots[i].taken.load() && slots[i].taken.compare_exchange_strong(expected, true)) {
            write_path(slots[i], path.c_str(), path.size());
            slot_ = i;
            return;
        }
    }
}

removal_on_signal::~removal_on_signal() {
    if (slot_ < 0) return;
    write_path(slots[slot_], "", 0);
    slots[slot_].taken.store(false);
}

removal_on_signal::removal_on_signal(removal_on_signal&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }

removal_on_signal& removal_on_signal::operator=(removal_on_signal&& other) noexcept {
    if (this != &other) {
        this->~removal_on_signal();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

signals_held::signals_held() { holds.fetch_add(1); }

signals_held::~signals_held() {
    if (holds.fetch_sub(1) == 1) {
        const int signal_number = pending.exchange(0);
        if (signal_number != 0) end_by(signal_number);
    }
}

}  // namespace hapshare
