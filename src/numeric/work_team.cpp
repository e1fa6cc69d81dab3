#include "numeric/work_team.h"

#include <sched.h>

#include <chrono>
#include <system_error>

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

work_team::work_team(int thread_count) {
    for (int worker = 1; worker < thread_count; ++worker) {
        try {
            helpers_.emplace_back([this, worker] { work(worker); });
        } catch (const std::system_error&) {
            break;  // fewer threads give the same results
        }
    }
}

work_team::~work_team() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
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
constexpr auto spin_time = std::chrono::microseconds(50);

template <class Ready>
void spin_until(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + spin_time;
    for (int n = 1; !ready(); ++n) {
        pause();
        if (n % 64 == 0 && std::chrono::steady_clock::now() > end) return;
    }
}

}  // namespace

void work_team::take_indices(job& j, int worker) {
    for (;;) {
        const int index = j.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= j.count) return;
        if (index <= j.failed_index.load(std::memory_order_relaxed)) {  // else a lower index already failed
            try {
                j.function(j.context, index, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (index < j.failed_index.load(std::memory_order_relaxed)) {
                    j.failed_index.store(index, std::memory_order_relaxed);
                    j.failure = std::current_exception();
                }
            }
        }
        j.finished.fetch_add(1, std::memory_order_release);
    }
}

void work_team::work(int worker) {
    std::uint64_t seen = 0;
    for (;;) {
        spin_until([&] { return generation_.load(std::memory_order_acquire) != seen || stopping_.load(); });
        job* joined = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
            if (stopping_) return;
            seen = generation_.load();
            joined = current_;
            if (joined != nullptr) ++joined->helpers;
        }
        if (joined == nullptr) continue;  // that job is over already
        take_indices(*joined, worker);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--joined->helpers == 0) finished_.notify_all();
    }
}

void work_team::run_job(int count, job_function function, void* context) {
    if (helpers_.empty()) {
        // One thread: the indices in order, the first failure ending the job.
        for (int index = 0; index < count; ++index) function(context, index, 0);
        return;
    }
    job j{function, context, count};
    j.failed_index.store(count);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        current_ = &j;
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    take_indices(j, 0);
    spin_until([&] { return j.finished.load(std::memory_order_acquire) == count; });
    {
        // Every index is handed out; wait for the helpers still running theirs.
        std::unique_lock<std::mutex> lock(mutex_);
        current_ = nullptr;
        finished_.wait(lock, [&] { return j.helpers == 0; });
    }
    if (j.failure) std::rethrow_exception(j.failure);
}

}  // namespace hapshare
