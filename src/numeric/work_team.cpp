#include "numeric/work_team.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace hapshare {

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

int resolve_thread_count(int requested) { return requested > 0 ? requested : available_cores(); }

int useful_threads(int requested, double work, double units_per_thread) {
    const double worth = work / units_per_thread;
    const int most = resolve_thread_count(requested);
    return worth >= most ? most : std::max(1, static_cast<int>(worth));
}

namespace {

// A helper's jobs need far less than 128 kB of stack: the whole test suite
// and the benchmark's runs pass with that much on every thread. With a
// megabyte, in place of the usual 8 MB, the C library keeps the stacks of
// a team that ends for the next one (it holds 40 MB of them) rather than
// unmapping and mapping them again: starting fifteen threads and ending
// them each take about 0.3 ms less.
constexpr std::size_t helper_stack_bytes = std::size_t{1} << 20;

// Sleeping and waking on the doorbell, with the kernel's futex directly:
// std::atomic's wait yields the processor a few times before it sleeps, and
// a thread that has yielded is woken late. On two cores it ran 1 to 3 ms
// after the ring, while the caller went through whole stages of short jobs
// alone.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* futex_word(std::atomic<std::uint32_t>& bell) { return reinterpret_cast<std::uint32_t*>(&bell); }

// Returns once `bell` no longer holds `rung` (or at once if it has changed,
// or on a signal; the caller looks again).
void sleep_while_rung_is(std::atomic<std::uint32_t>& bell, std::uint32_t rung) {
    (void)syscall(SYS_futex, futex_word(bell), FUTEX_WAIT_PRIVATE, rung, nullptr, nullptr, 0);
}

void wake_sleepers(std::atomic<std::uint32_t>& bell, int count) {
    (void)syscall(SYS_futex, futex_word(bell), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

void* work_team::start_helper(void* entry) {
    const helper& h = *static_cast<const helper*>(entry);
    h.team->work(h.worker);
    return nullptr;
}

work_team::work_team(int thread_count) {
    if (thread_count <= 1) return;
    helpers_.reserve(static_cast<std::size_t>(thread_count) - 1);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;  // no thread: the caller alone gives the same results
    (void)pthread_attr_setstacksize(&attributes, helper_stack_bytes);
    for (int worker = 1; worker < thread_count; ++worker) {
        helper& h = helpers_.emplace_back(helper{this, worker, {}});
        if (pthread_create(&h.thread, &attributes, &start_helper, &h) != 0) {
            helpers_.pop_back();
            break;  // fewer threads give the same results
        }
    }
    pthread_attr_destroy(&attributes);
}

void work_team::dismiss() {
    stopping_ = true;
    doorbell_.fetch_add(1);
    wake_sleepers(doorbell_, INT_MAX);
}

work_team::~work_team() {
    dismiss();
    for (helper& h : helpers_) pthread_join(h.thread, nullptr);
}

namespace {

inline void pause() {
#if defined(__x86_64__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// A stage runs its jobs back to back (an EM's iterations, say); waiting this
// long before sleeping spares each job a wake-up.
constexpr auto spin_time = std::chrono::microseconds(200);

template <class Ready>
void spin_until(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + spin_time;
    for (int n = 1; !ready(); ++n) {
        pause();
        if (n % 64 == 0 && std::chrono::steady_clock::now() > end) return;
    }
}

}  // namespace

void work_team::take_indices(int worker) {
    for (;;) {
        const int index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= count_) return;
        if (index <= failed_index_.load(std::memory_order_relaxed)) {  // else a lower index already failed
            try {
                function_(context_, index, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (index < failed_index_.load(std::memory_order_relaxed)) {
                    failed_index_.store(index, std::memory_order_relaxed);
                    failure_ = std::current_exception();
                }
            }
        }
    }
}

void work_team::work(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        spin_until([&] { return generation_.load(std::memory_order_acquire) != seen || stopping_.load(); });
        if (generation_.load(std::memory_order_acquire) == seen && !stopping_.load()) {
            // Counted among the sleepers before the last look at the job
            // number: a caller that opens a job after that look sees the
            // count and rings, so no job is slept through.
            ++sleepers_;
            for (;;) {
                const std::uint32_t rung = doorbell_.load();
                if (generation_.load() != seen || stopping_.load()) break;
                sleep_while_rung_is(doorbell_, rung);
            }
            // The caller woke one sleeper; that one wakes the rest.
            if (--sleepers_ > 0) wake_sleepers(doorbell_, INT_MAX);
        }
        if (stopping_.load()) return;
        seen = generation_.load(std::memory_order_acquire);
        inside_.fetch_add(1);
        if (open_.load() == seen) take_indices(worker);
        inside_.fetch_sub(1, std::memory_order_release);
    }
}

void work_team::run_job(int count, job_function function, void* context) {
    if (helpers_.empty() || stopping_.load()) {
        // One thread (or a dismissed team): the indices in order, the first
        // failure ending the job.
        for (int index = 0; index < count; ++index) function(context, index, 0);
        return;
    }
    function_ = function;
    context_ = context;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    failed_index_.store(count, std::memory_order_relaxed);
    failure_ = nullptr;
    const std::uint64_t number = generation_.load(std::memory_order_relaxed) + 1;
    open_.store(number);
    generation_.store(number);
    // Waking a sleeping thread takes tens of microseconds of the waker's
    // time (on a virtual machine, up to a few hundred for a team), so the
    // caller wakes only one, which wakes the others while the caller works.
    if (sleepers_.load() > 0) {
        doorbell_.fetch_add(1);
        wake_sleepers(doorbell_, 1);
    }
    take_indices(0);
    // Every index is handed out: close the job and wait for the helpers inside
    // it to finish theirs.
    open_.store(0);
    spin_until([&] { return inside_.load(std::memory_order_acquire) == 0; });
    while (inside_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    if (failure_) {
        std::exception_ptr failure = std::move(failure_);
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
}

}  // namespace hapshare
