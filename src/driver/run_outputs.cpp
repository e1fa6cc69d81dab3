#include "driver/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "driver/results_table.h"
#include "io/signal_cleanup.h"
#include "merge/merge_rare.h"

namespace hapshare {

namespace {

// A file or a link where the table would be (a directory there is no table).
bool file_or_link_at(const std::string& path) {
    struct stat status{};
    return lstat(path.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

void remove_if_there(const std::string& path, const std::string& shown) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) cannot_write(shown, errno);
}

}  // namespace

void open_run_outputs(const run_parameters& params, const run_paths& paths, run_outputs& out, bool durable) {
    const std::string table_name = results_table_path(params.output_file);
    out.locks.emplace_back(paths.output, params.output_file);
    out.locks.emplace_back(paths.table, table_name);
    if (params.merge_switch == 1) out.locks.emplace_back(paths.merged, merged_table_file);

    out.report.emplace(paths.output, params.output_file, durable);
    if (params.merge_switch == 1) out.merged.emplace(paths.merged, merged_table_file, durable);
    if (params.analysis_mode == 2) {
        out.table.emplace(paths.table, table_name, durable);
    } else {
        // A table left by an earlier run with the test would outlive the
        // report it belonged to. A file of that name that is one of this
        // run's inputs is not a table and stays.
        out.remove_old_table = file_or_link_at(paths.table) && !same_file(paths.table, paths.data) &&
                               !same_file(paths.table, paths.parameters);
    }
}

std::vector<std::string> commit_run_outputs(const run_parameters& params, const run_paths& paths,
                                            run_outputs& out, const std::function<void()>& meanwhile) {
    std::vector<output_file*> files{&*out.report};
    if (out.merged) files.push_back(&*out.merged);
    if (out.table) files.push_back(&*out.table);
    output_file::finish_all(files, meanwhile);

    // From here to the last rename a signal waits, and nothing but the
    // removals and the renames happens, so that even SIGKILL can find the
    // earlier run's files and this one's mixed only for a few system calls.
    const signals_held hold;
    out.report->stage();
    if (out.merged) out.merged->stage();
    if (out.table) out.table->stage();
    if (out.table || out.remove_old_table) remove_if_there(paths.table, results_table_path(params.output_file));
    if (out.merged) remove_if_there(paths.merged, merged_table_file);

    std::vector<std::string> written{paths.output};
    out.report->place();
    if (out.merged) {
        out.merged->place();
        written.push_back(paths.merged);
    }
    if (out.table) {
        out.table->place();
        written.push_back(paths.table);
    }
    sync_directories_of(written);
    return written;
}

}  // namespace hapshare
