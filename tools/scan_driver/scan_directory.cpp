/*
 * Tells the scan's own entries in its output directory from foreign ones, removes the former, and
 * decides from a window's files whether its results can be kept. Listing and clearing share one
 * name test, so an entry reported as foreign is not one that clearing removes. The window test
 * reads the files back, since a stopped run can leave them damaged. Each call looks at the disk
 * afresh.
 */
#include "scan_driver/scan_directory.h"

#include <algorithm>
#include <filesystem>

#include "io/output_file.h"
#include "io/output_lock.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "scan/replicate_extremes_file.h"
#include "scan_driver/scan_gather.h"
#include "scan_driver/scan_plan.h"
#include "scan_driver/window_run.h"
#include "scan_driver/window_summary.h"

namespace hapshare::scan {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> scan_entry_names() {
    return {plan_file_name,
            windows_directory_name,
            markers_file_name,
            windows_file_name,
            log_file_name,
            std::string(plot_prefix) + ".svg",
            std::string(plot_prefix) + ".qq.svg"};
}

bool scan_entry(const std::string& entry) {
    // Entries are compared by bare name, so the lock path is cut to its last part.
    for (const std::string& name : scan_entry_names())
        if (entry == name || is_temporary_of(entry, name) ||
            entry == fs::path(lock_path_for(name)).filename().string())
            return true;
    return false;
}

}  // namespace

std::vector<std::string> foreign_scan_entries(const std::string& directory) {
    std::error_code error;
    if (!fs::is_directory(directory, error)) return {};
    std::vector<std::string> foreign;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (!scan_entry(name)) foreign.push_back(name);
    }
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

void clear_scan(const std::string& directory) {
    std::error_code error;
    // The paths are gathered before anything is removed, because removing entries during the
    // iteration leaves it unspecified what the iterator still visits. The plan's lock passes the
    // name test but is kept.
    std::vector<fs::path> ours;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (scan_entry(entry.path().filename().string()) &&
            entry.path().filename() != fs::path(lock_path_for(plan_file_name)).filename())
            ours.push_back(entry.path());
    for (const fs::path& path : ours) {
        fs::remove_all(path, error);
        if (error) cannot_write(path.string(), error.value());
    }
}

bool window_done(const std::string& directory, const std::string& name, const std::string& identity) {
    const fs::path window = window_directory(directory, name);
    std::string text;
    if (!read_whole_file((window / summary_file_name).string(), text)) return false;
    try {
        const window_summary summary = parse_summary((window / summary_file_name).string(), text);
        if (summary.plan != identity || summary.window != name) return false;
        // The extremes are read only for the checks the reader makes. A failed window skips this
        // and still counts as done.
        if (summary.ran()) (void)read_replicate_extremes((window / extremes_file_name).string());
        return true;
    } catch (const run_stop&) {
        return false;
    }
}

}  // namespace hapshare::scan
