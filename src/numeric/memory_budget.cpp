/*
 * Keeps one process-wide count of claimed bytes and grants a claim only while the count stays
 * within a budget. The first call that needs the budget computes it from the limits and the free
 * room the system reports, then caches it in an atomic until set_memory_limit clears it. Claims
 * and releases change the count by compare-and-swap; the mutex covers only the limit and the
 * budget's computation. memory_claim objects go through the same functions and remember their own
 * share.
 */
#include "numeric/memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace hapshare {

namespace {

// Stands for no limit or no figure; as the largest value it drops out when std::min combines
// rooms.
constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> budget{0};  // 0: not yet worked out
std::size_t limit = 0;                // set_memory_limit's; 0: the environment's, if any
std::mutex budget_mutex;

// The text of a small file of the system's (/proc, /sys), read with plain
// system calls: the run works its budget out at its start, where a stream's
// set-up would cost more than the reading. Empty when it cannot be read.
std::string small_file_text(const char* path) {
    std::string text;
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        // A signal can interrupt a read before data arrives, so it is retried; another error ends
        // the loop with the text gathered so far.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return text;
}

// The lines of `text` in turn: body(line) for each.
template <class Body>
void for_each_line(std::string_view text, const Body& body) {
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        body(text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
}

// The decimal number that `text` starts with after white space, as a stream
// reads it; `unlimited` when there is none ("max") or it does not fit.
std::size_t leading_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? static_cast<std::size_t>(value) : unlimited;
}

// The value of "<key>: <number> kB" in a /proc file, in bytes.
std::size_t proc_kilobytes(const char* file, const std::string& key) {
    std::size_t bytes = unlimited;
    const std::string text = small_file_text(file);
    for_each_line(text, [&](std::string_view line) {
        // The first usable match wins. The size test keeps line[key.size()] in range, and the
        // colon test stops a key from matching a longer name that starts with it.
        if (bytes != unlimited || line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
            line[key.size()] != ':')
            return;
        const std::size_t kilobytes = leading_number(line.substr(key.size() + 1));
        if (kilobytes != unlimited) bytes = kilobytes * 1024;
    });
    return bytes;
}

std::size_t number_in_file(const std::string& path) {
    return leading_number(small_file_text(path.c_str()));  // missing, or "max": unlimited
}

// The free part of every control group limit the process lies under: its
// own group's and every ancestor's (version 2), or the memory controller's
// (version 1).
std::size_t control_group_room() {
    std::size_t room = unlimited;
    for_each_line(small_file_text("/proc/self/cgroup"), [&](std::string_view line) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) return;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string path(line.substr(second + 1));
        const bool unified = line.rfind("0::", 0) == 0;
        if (!unified && controllers.find("memory") == std::string_view::npos) return;
        const std::string root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        const char* max_file = unified ? "/memory.max" : "/memory.limit_in_bytes";
        const char* used_file = unified ? "/memory.current" : "/memory.usage_in_bytes";
        // Walks from the group up to the root: "/a/b", then "/a", then "/", which adds nothing to
        // root. A limit at any level binds the process, so the smallest room is kept.
        for (;;) {
            const std::string dir = root + (path == "/" ? "" : path);
            const std::size_t max = number_in_file(dir + max_file);
            if (max != unlimited) {
                const std::size_t used = number_in_file(dir + used_file);
                // An unreadable usage counts the whole limit as free; usage at or over the limit
                // gives 0 instead of wrapping.
                room = std::min(room, used == unlimited ? max : used >= max ? 0 : max - used);
            }
            if (path.empty() || path == "/") break;
            const std::size_t slash = path.rfind('/');
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
    });
    return room;
}

// The free part of a resource limit, given what the process has of it.
std::size_t limit_room(int resource, const char* status_key) {
    rlimit r{};
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return unlimited;
    const std::size_t used = proc_kilobytes("/proc/self/status", status_key);
    if (used == unlimited) return static_cast<std::size_t>(r.rlim_cur);
    return used >= r.rlim_cur ? 0 : static_cast<std::size_t>(r.rlim_cur) - used;
}

std::size_t available_memory() {
    std::size_t room = proc_kilobytes("/proc/meminfo", "MemAvailable");
    if (room == unlimited) {
        const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && page_size > 0) room = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
    }
    room = std::min(room, control_group_room());
    room = std::min(room, limit_room(RLIMIT_AS, "VmSize"));
    room = std::min(room, limit_room(RLIMIT_DATA, "VmData"));
    return room;
}

std::size_t work_out_budget() {
    std::size_t wanted = limit;
    if (wanted == 0) {
        const char* text = std::getenv(memory_limit_variable);
        std::size_t bytes = 0;
        // hapshare refuses a malformed value before the run; a library
        // caller's is ignored.
        if (text != nullptr && parse_memory_size(text, bytes)) wanted = bytes;
    }
    // Memory that claims already occupy is missing from the available figure, yet memory_left
    // subtracts it through in_use, so it is added back here.
    const std::size_t room = available_memory() + in_use.load();
    // At least 1, because a stored 0 means not yet worked out and would be computed again on each
    // call.
    return std::max<std::size_t>(1, wanted == 0 ? room : std::min(wanted, room));
}

}  // namespace

std::size_t memory_budget() {
    std::size_t b = budget.load();
    if (b != 0) return b;
    const std::lock_guard<std::mutex> hold(budget_mutex);
    // Checked again under the lock, since another thread may have stored the budget while this one
    // waited. set_memory_limit takes the same lock, so the load below cannot see its 0.
    if (budget.load() == 0) budget.store(work_out_budget());
    return budget.load();
}

std::size_t memory_in_use() { return in_use.load(); }

std::size_t memory_left() {
    const std::size_t b = memory_budget(), used = in_use.load();
    return used >= b ? 0 : b - used;
}

bool try_claim_memory(std::size_t bytes) {
    const std::size_t b = memory_budget();
    std::size_t used = in_use.load();
    // A failed exchange reloads used, so the fit is tested again against the new count.
    do {
        // Avoids forming used + bytes, which could overflow; the first test keeps b - bytes from
        // wrapping. With b = 100 and used = 70, a claim of 30 passes (70 > 70 is false) and 31
        // fails (70 > 69).
        if (bytes > b || used > b - bytes) return false;
    } while (!in_use.compare_exchange_weak(used, used + bytes));
    return true;
}

void release_memory(std::size_t bytes) {
    std::size_t used = in_use.load();
    // The amount is clamped to the count as last loaded, on each try, so the count stops at 0
    // instead of wrapping.
    while (!in_use.compare_exchange_weak(used, used - std::min(bytes, used))) {
    }
}

void set_memory_limit(std::size_t bytes) {
    const std::lock_guard<std::mutex> hold(budget_mutex);
    limit = bytes;
    budget.store(0);
}

bool parse_memory_size(std::string_view text, std::size_t& bytes) {
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) ++digits;
    if (digits == 0) return false;
    const std::string number(text.substr(0, digits));
    std::string_view unit = text.substr(digits);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // strtod must consume the whole run of digits and points: "1.2.3" is refused because it stops
    // after "1.2".
    if (end != number.c_str() + number.size() || !(value > 0)) return false;
    double scale = 1;
    if (!unit.empty()) {
        const char u = unit.front();
        const std::string_view letters = "KMGT";
        const std::size_t power = letters.find(static_cast<char>(u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u));
        if (power != std::string_view::npos) {
            // K, M, G and T stand at 0 to 3, so G gives 2^30 and "1.5G" becomes 1.5 * 1073741824 =
            // 1610612736 bytes.
            scale = std::ldexp(1.0, 10 * static_cast<int>(power + 1));
            unit.remove_prefix(1);
            if (unit == "iB" || unit == "ib") unit = {};
        }
        if (unit == "B" || unit == "b") unit = {};
        if (!unit.empty()) return false;
    }
    const double total = std::floor(value * scale);
    // The constant rounds to 2^64 as a double, so a total that passes fits 64 bits; "0.5" floors
    // to 0 and is refused.
    if (!(total >= 1) || total >= 18446744073709551615.0) return false;
    bytes = static_cast<std::size_t>(total);
    return true;
}

std::string memory_size_text(std::size_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 5) value /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

memory_claim& memory_claim::operator=(memory_claim&& other) noexcept {
    if (this != &other) {
        // This object's own bytes go back first; other's are then taken over without touching the
        // ledger, and zeroing other keeps its destructor from releasing them again.
        reset();
        bytes_ = other.bytes_;
        other.bytes_ = 0;
    }
    return *this;
}

bool memory_claim::claim(std::size_t bytes) {
    // Releasing first lets the new claim reuse the old bytes: with a budget of 100 and only these
    // 60 held, claim(80) fits. On failure bytes_ is already 0.
    reset();
    if (!try_claim_memory(bytes)) return false;
    bytes_ = bytes;
    return true;
}

bool memory_claim::grow(std::size_t more) {
    if (!try_claim_memory(more)) return false;
    bytes_ += more;
    return true;
}

void memory_claim::shrink(std::size_t less) {
    // Without the clamp, a larger less would release bytes that other claims hold and wrap bytes_.
    less = std::min(less, bytes_);
    release_memory(less);
    bytes_ -= less;
}

void memory_claim::reset() {
    release_memory(bytes_);
    bytes_ = 0;
}

}  // namespace hapshare
