#pragma once
// Indexed work on several threads for the stages that split theirs: a team
// of the calling thread and the helper threads it owns, which take the
// indices of a job in turn. A team belongs to the stage that makes it and
// lives no longer than that stage; there is no shared pool.
//
// A job's results must not depend on which thread runs which index, nor on
// the order the indices run in: every index writes only its own outputs, and
// whatever must be added up in order is added up by the caller afterwards.
// So a run gives the same bytes with any number of threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace hapshare {

// The cores this process may run on (its CPU affinity, so that a run under
// taskset or a batch scheduler's limits counts only its own), at least 1.
int available_cores();

// The threads a run asks for: `requested`, or every available core for 0.
int resolve_thread_count(int requested);

class work_team {
public:
    // thread_count >= 1 threads in all, the caller included; a team of one
    // starts no thread and runs every job on the caller. When the system
    // refuses a thread, the team carries on with those it has.
    explicit work_team(int thread_count);
    ~work_team();
    work_team(const work_team&) = delete;
    work_team& operator=(const work_team&) = delete;

    int size() const { return static_cast<int>(helpers_.size()) + 1; }

    // Calls body(index, worker) for every index in 0..count-1 and returns when
    // all calls have returned; `worker` (0..size()-1, 0 the caller) names the
    // thread, for scratch space of its own. When calls throw, the exception of
    // the lowest failing index is rethrown, as a run on one thread meets that
    // failure first; indices above a failed one may then be skipped, so their
    // outputs are not to be used. Not to be called from inside a job.
    template <class Body>
    void run(int count, Body&& body) {
        if (count <= 0) return;
        using body_type = std::remove_reference_t<Body>;
        run_job(count, [](void* context, int index, int worker) { (*static_cast<body_type*>(context))(index, worker); },
                static_cast<void*>(&body));
    }

    // The same over blocks: body(begin, end, worker) for consecutive ranges of
    // at most `block` indices covering 0..count-1.
    template <class Body>
    void run_blocks(int count, int block, Body&& body) {
        const int blocks = block <= 0 ? 0 : (count + block - 1) / block;
        run(blocks, [&](int b, int worker) {
            const int begin = b * block;
            body(begin, begin + block < count ? begin + block : count, worker);
        });
    }

private:
    using job_function = void (*)(void*, int, int);
    void run_job(int count, job_function function, void* context);
    void work(int worker);
    void take_indices(int worker);

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::atomic<std::uint64_t> generation_{0};  // counts jobs; every helper joins each new one
    std::atomic<bool> stopping_{false};
    std::atomic<int> helpers_busy_{0};  // helpers not yet done with the job in hand

    // The job in hand, set before its generation is announced.
    job_function function_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};          // next index to hand out
    std::atomic<int> failed_index_{0};  // lowest failing index so far; count_ when none
    std::exception_ptr failure_;        // its exception (under mutex_)
};

}  // namespace hapshare
