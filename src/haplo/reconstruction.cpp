#include "haplo/reconstruction.h"

#include <new>

#include "io/output_file.h"
#include "driver/results_table.h"
#include "haplo/compatible_groups.h"
#include "haplo/group_em.h"
#include "haplo/haplotype_report.h"
#include "haplo/ligation.h"
#include "haplo/phase_assignment.h"
#include "haplo/segment_configurations.h"
#include "haplo/segment_haplotypes.h"
#include "numeric/run_stop.h"

namespace hapshare {

namespace {

segment_result reconstruct_segment(const segment_view& segment) {
    const std::vector<family_configurations> configurations = enumerate_configurations(segment);
    family_group_lists groups = make_compatible_groups(segment, configurations);
    const std::vector<int> codes = list_segment_haplotypes(segment, groups);
    return finish_segment(codes, groups);
}

void reconstruct(const run_parameters& params, family_store& store, progress_meter* progress,
                 std::optional<output_file>* results_table) {
    const int marker_count = params.marker_count;
    const ranged_view<const int> allele_count = params.allele_count;
    std::vector<segment_span> spans = cut_segments(marker_count, params.segment_length);
    for (const segment_span& span : spans) check_segment_size(segment_view(store, span, allele_count));
    // Opened now so that an unwritable name fails before the work; the file
    // itself is replaced only when the report is complete.
    output_file report(params.output_file);
    if (results_table != nullptr && params.analysis_mode == 2)
        results_table->emplace(results_table_path(params.output_file));

    order_genotypes(store, marker_count);
    spans.insert(spans.begin(), segment_span{});  // number segments from 1
    std::vector<segment_result> results(spans.size());
    const long long segment_count = static_cast<long long>(spans.size()) - 1;
    for (std::size_t s = 1; s < spans.size(); ++s) {
        show_progress(progress, "reconstruction: segment", static_cast<long long>(s), segment_count);
        results[s] = reconstruct_segment(segment_view(store, spans[s], allele_count));
    }
    check_kept_groups(results);

    const final_haplotypes haplotypes = ligate_segments(results, spans, allele_count, marker_count, progress);
    clear_progress(progress);
    results.clear();
    write_haplotype_report(report.stream(), haplotypes, marker_count);
    report.commit();
    assign_phases(haplotypes.rows, haplotypes.frequency, haplotypes.groups, store, marker_count);
}

}  // namespace

void reconstruct_haplotypes(const run_parameters& params, family_store& store, progress_meter* progress,
                            std::optional<output_file>* results_table) {
    try {
        reconstruct(params, store, progress, results_table);
    } catch (const std::bad_alloc&) {
        run_error("allocation failure in haplotype reconstruction");
    }
}

}  // namespace hapshare
