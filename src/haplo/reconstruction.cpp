#include "haplo/reconstruction.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <new>
#include <string>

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

    order_genotypes(store, marker_count);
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
    if (side_by_side) {
        std::vector<std::string> text(spans.size());
        std::vector<std::exception_ptr> failure(spans.size());
        std::atomic<int> done{0};
        team.run(segment_count, [&](int n, int worker) {
            const std::size_t s = static_cast<std::size_t>(n) + 1;
            text[s] = printed_text(
                [&](std::FILE* lines) {
                    results[s] = reconstruct_segment(segment_view(store, spans[s], allele_count), lines, nullptr);
                },
                failure[s]);
            const int finished = ++done;
            if (worker == 0) show_progress(progress, "reconstruction: segment", finished, segment_count);
        });
        for (std::size_t s = 1; s < spans.size() && side_by_side; ++s) side_by_side = !failure[s];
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

    const final_haplotypes haplotypes =
        ligate_segments(results, spans, allele_count, marker_count, progress, console, &team);
    clear_progress(progress);
    results.clear();
    reconstruction_result out;
    out.report = printed_text([&](std::FILE* text) { write_haplotype_report(text, haplotypes, marker_count); });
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
        work_team team(resolve_thread_count(thread_count));
        return reconstruct(params, store, progress, console, team);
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
