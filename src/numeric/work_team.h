#pragma once
// Indexed work on several threads for the stages that split theirs: a team
// of the calling thread and the helper threads it owns, which take the
// indices of a job in turn. A team belongs to whoever makes it (a stage, or
// the driver for stages that follow one another) and is passed by
// reference; there is no shared pool.
//
// A job's results must not depend on which thread runs which index, nor on
// the order the indices run in: every index writes only its own outputs, and
// whatever must be added up in order is added up by the caller afterwards.
// So a run gives the same bytes with any number of threads.
#include <pthread.h>

#include <atomic>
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

// The threads worth starting for `work` units of a stage when a thread pays
// for itself from `units_per_thread` on (about a millisecond of work): at
// most resolve_thread_count(requested), at least 1. Small runs stay on one
// thread, which starts nothing; the results are the same either way.
int useful_threads(int requested, double work, double units_per_thread);

class work_team;

// `team` when a job of `work` units reaches `units_per_job` (about a
// millisecond of work, enough to pay for the threads' meeting at its end),
// else null, and the job runs on the caller. Jobs far shorter than that lose
// more than they gain, most of all on a busy machine, where a thread the
// system suspends holds the others up until it runs again.
inline work_team* team_for(work_team* team, double work, double units_per_job);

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

    // Tells the helpers to end and returns at once; later jobs run on the
    // caller alone. The destructor then only collects threads that have
    // ended, so a caller that has other waiting to do (for the disk) lets
    // them end meanwhile.
    void dismiss();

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

    // A helper's thread and what it needs to start; reserved whole before
    // the first thread starts, so that no entry moves while threads read it.
    struct helper {
        work_team* team;
        int worker;
        pthread_t thread;
    };
    static void* start_helper(void* entry);
    std::vector<helper> helpers_;
    std::mutex mutex_;  // for a failure's exception
    std::atomic<std::uint64_t> generation_{0};  // the latest job's number; helpers watch it
    std::atomic<bool> stopping_{false};
    std::atomic<int> sleepers_{0};          // helpers asleep, or about to sleep, on doorbell_
    std::atomic<std::uint32_t> doorbell_{0};  // rung (changed) to wake sleepers: a new job, or the end

    // The job in hand, written before it is opened. A helper counts itself in
    // `inside_` and then checks that the job it saw is still open; the caller
    // closes the job and waits until no helper is inside, so a helper that
    // wakes late never touches a later job's fields or an ended one's.
    job_function function_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<std::uint64_t> open_{0};  // the job's number while it runs, 0 once closed
    alignas(64) std::atomic<int> next_{0};  // next index to hand out, on a line of its own
    std::atomic<int> inside_{0};
    std::atomic<int> failed_index_{0};  // lowest failing index so far; count_ when none
    std::exception_ptr failure_;        // its exception (under mutex_)
};

inline work_team* team_for(work_team* team, double work, double units_per_job) {
    return team != nullptr && team->size() > 1 && work >= units_per_job ? team : nullptr;
}

// One thread's scratch space, kept on cache lines of its own so that threads
// growing or clearing theirs do not slow each other down.
template <class T>
struct alignas(64) worker_space {
    T value;
};

// A worker_space for every thread of `team` (one when it is null), each
// made empty or as a copy of `prototype`.
template <class T>
std::vector<worker_space<T>> make_worker_spaces(const work_team* team) {
    return std::vector<worker_space<T>>(static_cast<std::size_t>(team != nullptr ? team->size() : 1));
}

template <class T>
std::vector<worker_space<T>> make_worker_spaces(const work_team* team, const T& prototype) {
    return std::vector<worker_space<T>>(static_cast<std::size_t>(team != nullptr ? team->size() : 1),
                                        worker_space<T>{prototype});
}

// body(i, worker) for i = first..last in order on the calling thread when
// `team` is null, else on the team in blocks of `block` consecutive items; a
// failure ends the loop as work_team::run does, with the lowest item's.
template <class Body>
void for_each_item(work_team* team, int first, int last, int block, const Body& body) {
    if (team == nullptr || team->size() == 1) {
        for (int i = first; i <= last; ++i) body(i, 0);
        return;
    }
    team->run_blocks(last - first + 1, block, [&](int begin, int end, int worker) {
        for (int i = first + begin; i < first + end; ++i) body(i, worker);
    });
}

// How a staged loop ended: the failure a run of the stages one after the
// other would meet first, if any.
struct stage_failure {
    int stage = 0;
    int item = 0;
    std::exception_ptr exception;  // null when every item passed every stage
};

// Items that pass through stages 0, 1, 2, ... where each stage of an item
// needs only the earlier stages of that same item. body(i, worker, stage) runs
// all of item i's stages, setting `stage` before it starts each one; the items
// run on the team as for_each_item runs them (in order when `team` is null).
// The result is what doing stage 0 for every item, then stage 1 for every
// item, and so on, would meet first: the failure of the lowest stage, and of
// the lowest item within it. Every item is run whatever fails, so bodies keep
// their effects to their item's own outputs.
template <class Body>
stage_failure for_each_item_by_stage(work_team* team, int first, int last, int block, const Body& body) {
    std::mutex mutex;
    stage_failure lowest;
    for_each_item(team, first, last, block, [&](int i, int worker) {
        int stage = 0;
        try {
            body(i, worker, stage);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!lowest.exception || stage < lowest.stage || (stage == lowest.stage && i < lowest.item))
                lowest = {stage, i, std::current_exception()};
        }
    });
    return lowest;
}

}  // namespace hapshare
