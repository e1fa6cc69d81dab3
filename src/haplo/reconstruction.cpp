#include "haplo/reconstruction.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "haplo/compatible_groups.h"
#include "haplo/group_em.h"
#include "haplo/haplotype_report.h"
#include "haplo/ligation.h"
#include "haplo/message_text.h"
#include "haplo/phase_assignment.h"
#include "haplo/segment_configurations.h"
#include "haplo/segment_haplotypes.h"
#include "io/memory_text.h"
#include "numeric/memory_budget.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

// Threads from which the joins follow the segments on a thread of their own,
// and the team ends on one after them. On fewer, that thread would take a
// core from the segments, or from the caller.
constexpr int early_join_threads = 4;

// The joins on a thread of their own, each waiting for the segment it joins.
// Their lines are held in `text`; a stop in them, or a segment that stopped,
// leaves `failure` set and the joins to be done again.
class early_joins {
public:
    // Once the segments are all in, the caller only waits, and the joins
    // take `team`.
    early_joins(const std::vector<segment_result>& results, const std::vector<segment_span>& spans,
                ranged_view<const int> allele_count, int marker_count, work_team& team)
        : arrived_(results.size(), 0) {
        await_ = [this, &team](int s) -> work_team* {
            std::unique_lock<std::mutex> lock(mutex_);
            reached_ = s;
            ready_.wait(lock, [&] { return arrived_[static_cast<std::size_t>(s)] != 0 || closed_; });
            if (arrived_[static_cast<std::size_t>(s)] != 1) throw abandoned{};
            return closed_ ? &team : nullptr;
        };
        try {
            thread_ = std::thread([this, &results, &spans, allele_count, marker_count] {
                try {
                    text = printed_text(
                        [&](std::FILE* lines) {
                            haplotypes = ligate_segments(results, spans, allele_count, marker_count, nullptr, lines,
                                                         nullptr, &await_);
                        },
                        failure);
                } catch (...) {
                    failure = std::current_exception();
                }
                const std::lock_guard<std::mutex> lock(mutex_);
                ended_ = true;
                ready_.notify_all();
            });
        } catch (const std::system_error&) {
            failure = std::make_exception_ptr(abandoned{});  // no thread: the joins are done after the segments
        }
    }
    ~early_joins() { finish(); }
    early_joins(const early_joins&) = delete;
    early_joins& operator=(const early_joins&) = delete;

    // Segment s has come in, whole or stopped.
    void arrive(std::size_t s, bool whole) {
        const std::lock_guard<std::mutex> lock(mutex_);
        arrived_[s] = whole ? 1 : 2;
        ready_.notify_all();
    }

    // Waits for the joins to end (a segment not yet in ends them), showing
    // how far they have come.
    void finish(progress_meter* progress = nullptr, int segment_count = 0) {
        if (!thread_.joinable()) return;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            closed_ = true;
            ready_.notify_all();
            while (!ended_) {
                if (progress != nullptr && reached_ > 1)
                    show_progress(progress, "reconstruction: join", reached_ - 1, segment_count - 1);
                ready_.wait_for(lock, std::chrono::milliseconds(50));
            }
        }
        thread_.join();
    }

    final_haplotypes haplotypes;
    std::string text;
    std::exception_ptr failure;

private:
    struct abandoned {};
    std::function<work_team*(int)> await_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<char> arrived_;  // [s]: 0 not yet, 1 whole, 2 stopped
    int reached_ = 0;            // the segment the joins last waited for
    bool closed_ = false;        // no more segments come in
    bool ended_ = false;
    std::thread thread_;
};

// The configurations' and the groups' working memory stay claimed in the
// run's ledger while the segment is in hand.
segment_result reconstruct_segment(const segment_view& segment, std::FILE* console, work_team* team) {
    memory_claim configurations_memory, groups_memory;
    std::vector<family_configurations> configurations =
        enumerate_configurations(segment, &configurations_memory, team);
    family_group_lists groups = make_compatible_groups(segment, configurations, console, &groups_memory, team);
    const std::vector<int> codes = list_segment_haplotypes(segment, groups, console, team);
    segment_result result = finish_segment(codes, groups, console, team);
    // The threads give back what they made, side by side.
    for_each_item(team, 1, segment.family_count(), family_block, [&](int m, int) {
        configurations[static_cast<std::size_t>(m)] = {};
        groups[static_cast<std::size_t>(m)] = {};
    });
    return result;
}

reconstruction_result reconstruct(const run_parameters& params, family_store& store, progress_meter* progress,
                                  std::FILE* console, work_team& team) {
    const int marker_count = params.marker_count;
    const ranged_view<const int> allele_count = params.allele_count;
    check_segment_sizes(params, store);
    std::vector<segment_span> spans = cut_segments(marker_count, params.segment_length);

    order_genotypes(store, marker_count, &team);
    spans.insert(spans.begin(), segment_span{});  // number segments from 1
    std::vector<segment_result> results(spans.size());
    const int segment_count = static_cast<int>(spans.size()) - 1;
    // Enough segments to go round: each on a thread of its own, its lines
    // held. Segments held side by side claim more of the run's memory at
    // once than one after the other, so when any of them stops (a typing
    // error, or memory that the segments in turn would have had), the
    // segments are done again one after the other, which meets the very stop
    // and prints the very lines a run on one thread does.
    bool side_by_side = team.size() > 1 && 2 * segment_count >= team.size();
    // With threads to spare, the joins follow the segments as they come in,
    // on a thread of their own, their lines held. They are done again after
    // the segments when a segment or the joins stop, which meets the very
    // stop a run on one thread does.
    std::optional<early_joins> joins;
    if (side_by_side && team.size() >= early_join_threads && segment_count > 1)
        joins.emplace(results, spans, allele_count, marker_count, team);
    if (side_by_side) {
        std::vector<std::string> text(spans.size());
        std::vector<std::exception_ptr> failure(spans.size());
        std::atomic<int> done{0};
        // Should the team fail, the joins' thread is finished by their
        // destructor before anything it reads goes.
        team.run(segment_count, [&](int n, int worker) {
            const std::size_t s = static_cast<std::size_t>(n) + 1;
            text[s] = printed_text(
                [&](std::FILE* lines) {
                    results[s] = reconstruct_segment(segment_view(store, spans[s], allele_count), lines, nullptr);
                },
                failure[s]);
            if (joins) joins->arrive(s, !failure[s]);
            const int finished = ++done;
            if (worker == 0) show_progress(progress, "reconstruction: segment", finished, segment_count);
        });
        for (std::size_t s = 1; s < spans.size() && side_by_side; ++s) side_by_side = !failure[s];
        if (!side_by_side) joins.reset();  // finishes the joins' thread
        if (side_by_side)
            for (std::size_t s = 1; s < spans.size(); ++s)
                if (!text[s].empty()) print_message(console, text[s]);
    }
    if (!side_by_side) {
        // One after the other, each one's families shared out.
        results.assign(spans.size(), segment_result{});
        for (std::size_t s = 1; s < spans.size(); ++s) {
            show_progress(progress, "reconstruction: segment", static_cast<long long>(s), segment_count);
            results[s] = reconstruct_segment(segment_view(store, spans[s], allele_count), console, &team);
        }
    }
    check_kept_groups(results, console);

    std::optional<final_haplotypes> early;
    if (joins) {
        joins->finish(progress, segment_count);
        if (joins->failure == nullptr) {
            if (!joins->text.empty()) print_message(console, joins->text);
            early = std::move(joins->haplotypes);
        }
        joins.reset();
    }
    const final_haplotypes haplotypes =
        early ? std::move(*early)
              : ligate_segments(results, spans, allele_count, marker_count, progress, console, &team);
    clear_progress(progress);
    // The segments' many small lists go back on a thread of their own while
    // the report is written, the phases assigned and the next stages begin
    // (the team's threads, resting since the joins began, would first have
    // to wake).
    reconstruction_result out;
    try {
        out.releasing = std::jthread([spent = std::move(results)]() mutable { spent.clear(); });
    } catch (const std::system_error&) {
        results.clear();  // no thread: here and now
    }
    out.report = printed_text([&](std::FILE* text) { write_haplotype_report(text, haplotypes, marker_count, &team); });
    out.haplotype_count = haplotypes.frequency.size();
    assign_phases(haplotypes.rows, haplotypes.frequency, haplotypes.groups, store, marker_count, &team);
    return out;
}

}  // namespace

void check_segment_sizes(const run_parameters& params, const family_store& store) {
    for (const segment_span& span : cut_segments(params.marker_count, params.segment_length))
        check_segment_size(segment_view(store, span, params.allele_count));
}

reconstruction_result reconstruct_haplotypes(const run_parameters& params, family_store& store,
                                             progress_meter* progress, std::FILE* console, int thread_count) {
    try {
        auto team = std::make_unique<work_team>(resolve_thread_count(thread_count));
        reconstruction_result out = reconstruct(params, store, progress, console, *team);
        // The team's threads are woken to end, and collected, beside the
        // lists' release rather than before the caller goes on: waking
        // fifteen sleeping threads alone takes most of a millisecond. A
        // small team ends quickly here and now, as does a team when no
        // thread can be had.
        if (team->size() >= early_join_threads) {
            try {
                out.releasing = std::jthread([release = std::move(out.releasing), ended = std::move(team)]() mutable {
                    ended.reset();
                    if (release.joinable()) release.join();
                });
            } catch (const std::system_error&) {
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        run_error("allocation failure in haplotype reconstruction");
    }
}

int reconstruction_threads(int requested, const run_parameters& params, int family_count) {
    // A family's work in a segment takes a few microseconds.
    const double segments = params.segment_length > 0 ? std::ceil(static_cast<double>(params.marker_count) /
                                                                   params.segment_length)
                                                       : 1.0;
    return useful_threads(requested, family_count * segments, 500);
}

}  // namespace hapshare
