#include "driver/analysis.h"

#include <malloc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "driver/family_store.h"
#include "driver/pvalue_report.h"
#include "driver/read_input.h"
#include "driver/results_table.h"
#include "driver/run_driver.h"
#include "driver/run_outputs.h"
#include "driver/run_parameters.h"
#include "haplo/reconstruction.h"
#include "io/text_input.h"
#include "merge/merge_rare.h"
#include "numeric/run_stop.h"
#include "numeric/uniform_random.h"
#include "sharing/sharing_test.h"

namespace hapshare {

namespace {

void write_text(output_file& file, const std::string& text) { std::fwrite(text.data(), 1, text.size(), file.stream()); }

std::vector<double> as_vector(ranged_view<const double> v, int count) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) out.push_back(v[i]);
    return out;
}

// `parameters` and the pedigree file, as the request names them.
run_paths read_analysis_input(const analysis_request& request, run_parameters& params, family_store& store,
                              int threads) {
    run_paths paths;
    paths.parameters =
        request.parameters_path.empty() ? path_in_run(request.directory, "parameters") : request.parameters_path;
    if (request.parameters_text)
        parse_parameters(paths.parameters_shown, *request.parameters_text, params);
    else
        read_parameters(paths.parameters, params);
    if (!request.pedigree_path.empty()) params.data_file = request.pedigree_path;
    resolve_run_paths(params, request.directory, paths, request.pedigree_path);
    read_pedigree_at(paths.data, params, store, threads);
    check_outputs_spare_inputs(params, paths);
    return paths;
}

void run(const analysis_request& request, analysis_result& result) {
    const int threads = resolve_thread_count(request.thread_count);
    random_state random;  // seeded 13, 11, 3; advanced only by the test
    run_parameters params;
    family_store store;
    const run_paths paths = read_analysis_input(request, params, store, threads);
    result.family_count = store.family_count;
    result.marker_count = params.marker_count;
    make_positions_relative(params.position, params.marker_count);
    if (params.trait_mode == 0) centre_traits(store);
    // Every output is held and opened before the long work, so that a name
    // that cannot be written fails at once; a segment too large to enumerate
    // is reported before that, as it would be by the reconstruction itself.
    check_segment_sizes(params, store);
    run_outputs outputs;
    open_run_outputs(params, paths, outputs, request.durable_outputs);

    // Merging is sized as the reconstruction is.
    const int reconstruction_size = reconstruction_threads(threads, params, store.family_count);
    reconstruction_result reconstruction =
        reconstruct_haplotypes(params, store, request.progress, request.console, reconstruction_size);
    write_text(*outputs.report, reconstruction.report);
    result.haplotype_count = reconstruction.haplotype_count;
    // Merging reads the report back first, while the reconstruction's
    // threads end.
    std::optional<merge_table> parsed;
    if (params.merge_switch == 1) parsed = parse_report_for_merging(params, store, reconstruction.report);
    if (reconstruction.releasing.joinable()) reconstruction.releasing.join();

    // The reconstruction's many small lists are gone and its threads have
    // ended (both while the report was written and read back); give the
    // lists' pages back before the test makes its large arrays, so that the
    // run's peak is the larger of the two stages and not their sum. Before
    // the next threads start: with a team's threads alive (asleep) it took
    // 1.6 to 1.9 ms instead of 0.2 at 2,000 families.
    if (request.trim_memory_between_stages) malloc_trim(0);

    // One team of threads for merging, the test and the commit: starting and
    // ending fifteen threads takes about half a millisecond, a fiftieth of a
    // run of a thousand replicates. Each stage still keeps small jobs on the
    // calling thread. The test's arrays are held here, so that they are
    // given back while the commit waits for the disk.
    sharing_test_arrays test_arrays;
    const int merge_size = params.merge_switch == 1 ? reconstruction_size : 1;
    // The straightforward test runs on one thread whatever the count.
    const int test_size = params.analysis_mode == 2 && request.method == sharing_method::fast
                              ? sharing_test_threads(threads, params, store.family_count)
                              : 1;
    std::optional<work_team> team(std::in_place, std::max(merge_size, test_size));
    // Merging reads the reconstruction's report and rewrites its phases, so it
    // follows it, before the test.
    if (params.merge_switch == 1) {
        const merge_result merged = merge_rare_haplotypes(params, store, std::move(*parsed), *team);
        write_text(*outputs.merged, merged.merged_table);
        result.haplotype_count = merged.haplotype_count;
    }

    const int m = params.marker_count;
    dvector marker_pvalue(1, m);
    double overall_pvalue = 0;
    if (params.analysis_mode == 2) {
        lower_tail lower = make_lower_tail(m);
        replicate_extremes extremes;
        score_notes notes;
        overall_pvalue = sharing_test(params, store, random, marker_pvalue, request.method, request.progress, &lower,
                                      request.keep_replicate_extremes ? &extremes : nullptr, &notes,
                                      *team, test_arrays);
        if (notes.floored_everywhere) {
            std::fputs(floored_statistic_warning, request.errors);
            std::fflush(request.errors);
        }
        write_text(*outputs.report, pvalue_file_block(marker_pvalue, m, overall_pvalue));
        write_text(*outputs.table, results_table_text(params, marker_pvalue, overall_pvalue, lower));
        result.tested = true;
        result.statistic = as_vector(lower.statistic, m);
        result.p_upper = as_vector(marker_pvalue, m);
        result.p_lower = as_vector(lower.marker_pvalue, m);
        result.overall_upper = overall_pvalue;
        result.overall_lower = lower.overall_pvalue;
        result.replicate_maximum = std::move(extremes.maximum);
        result.replicate_minimum = std::move(extremes.minimum);
    }
    // The threads end, and the test's arrays and the families go, while the
    // commit waits for the disk.
    team->dismiss();
    result.written = commit_run_outputs(params, paths, outputs, [&] {
        test_arrays = {};
        store = {};
        team.reset();
    });
    // Only once the files hold them: p-values on the console were saved.
    if (params.analysis_mode == 2) print_pvalue_block(request.console, marker_pvalue, m, overall_pvalue);
}

// Prints how the run stopped the way the program does.
int report_stop(const analysis_request& request, const run_stop& stop) {
    std::fflush(request.console);
    std::FILE* stream = stop.to_stderr ? request.errors : request.console;
    std::fwrite(stop.text.data(), 1, stop.text.size(), stream);
    std::fflush(stream);
    return stop.status;
}

}  // namespace

analysis_result run_analysis(const analysis_request& request) {
    analysis_result result;
    try {
        try {
            run(request, result);
        } catch (const std::exception& e) {
            // The stages allocate their arrays through the checked allocator;
            // anything else that runs out of memory ends the same way.
            if (!is_out_of_memory(e)) throw;
            run_error("allocation failure");
        }
    } catch (const run_stop& stop) {
        analysis_result failed;
        failed.status = report_stop(request, stop);
        failed.fault = stop.text;
        failed.fault_on_errors = stop.to_stderr;
        return failed;
    }
    return result;
}

}  // namespace hapshare
