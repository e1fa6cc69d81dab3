#include "scan_driver/window_run.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "driver/analysis.h"
#include "io/output_file.h"
#include "io/output_lock.h"
#include "numeric/run_stop.h"
#include "prepare/run_directory.h"
#include "prepare/run_markers.h"
#include "prepare/writers.h"
#include "scan/replicate_extremes_file.h"
#include "scan/scan_tables.h"

namespace hapshare::scan {

namespace fs = std::filesystem;

namespace {

// The analysis's console (its p-values and warnings, which window.txt and the
// tables hold) goes nowhere: the scan's own report is its output.
class null_stream {
public:
    null_stream() : file_(std::fopen("/dev/null", "w")) {
        if (file_ == nullptr) stop_run("can't open /dev/null for writing\n", 1);
    }
    ~null_stream() { std::fclose(file_); }
    null_stream(const null_stream&) = delete;
    null_stream& operator=(const null_stream&) = delete;
    std::FILE* stream() { return file_; }

private:
    std::FILE* file_;
};

// The window's directory while it is written: removed unless committed.
class staging_directory {
public:
    explicit staging_directory(const std::string& windows, const std::string& name) {
        std::string pattern = (fs::path(windows) / ("." + name + ".XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) cannot_write(pattern, errno);
        path_ = pattern;
        // mkdtemp makes the directory private; give it the usual permissions.
        if (chmod(path_.c_str(), 0777 & ~process_umask()) != 0) cannot_write(path_, errno);
    }
    ~staging_directory() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    staging_directory(const staging_directory&) = delete;
    staging_directory& operator=(const staging_directory&) = delete;

    const std::string& path() const { return path_; }
    // Renames the directory to `target`, replacing what is there.
    void commit(const std::string& target) {
        std::error_code error;
        fs::remove_all(target, error);
        if (error) cannot_write(target, error.value());
        if (std::rename(path_.c_str(), target.c_str()) != 0) cannot_write(target, errno);
        path_.clear();
    }

private:
    std::string path_;
};

// What a stopped run of the window left in windows/: its staging directories.
void remove_stale_staging(const std::string& windows, const std::string& name) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(windows, error)) {
        const std::string entry_name = entry.path().filename().string();
        if (entry_name.size() == name.size() + 8 && entry_name.rfind("." + name + ".", 0) == 0 &&
            entry.is_directory(error))
            fs::remove_all(entry.path(), error);
    }
}

// A fault of the files (the scan's, not the window's data).
constexpr const char* file_fault_starts[] = {"can't write the file ", "can't open the file ", "can't read the file ",
                                             "can't create "};

bool file_fault(const std::string& text) {
    for (const char* start : file_fault_starts)
        if (text.rfind(start, 0) == 0) return true;
    return false;
}

// The window's analysis names its files as the window's `parameters` does
// (results.txt); the scan's message names them in the window's directory.
std::string fault_in_window(const std::string& fault, const std::string& window) {
    for (const std::string start : file_fault_starts)
        if (fault.rfind(start, 0) == 0 && fault.size() > start.size() && fault[start.size()] != '/')
            return start + window + "/" + fault.substr(start.size());
    return fault;
}

// Memory the run did not have left: the windows that run side by side share
// it, so whether a window fits depends on what runs beside it. It stops the
// scan rather than fail the window, so that the tables never depend on the
// thread count.
bool memory_fault(const std::string& text) { return text.find(" the run has left") != std::string::npos; }

window_extremes extremes_of(const analysis_result& result) {
    window_extremes e;
    const observed_extremes observed = observed_of(result.statistic);
    e.observed_maximum = observed.maximum;
    e.observed_minimum = observed.minimum;
    e.maximum = result.replicate_maximum;
    e.minimum = result.replicate_minimum;
    return e;
}

void keep_only(const std::string& directory, const std::vector<std::string>& names) {
    std::error_code error;
    std::vector<fs::path> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
        if (std::find(names.begin(), names.end(), entry.path().filename().string()) == names.end())
            others.push_back(entry.path());
    if (error) cannot_write(directory, error.value());
    for (const fs::path& path : others)
        if (!fs::remove(path, error) && error) cannot_write(path.string(), error.value());
}

}  // namespace

std::string window_directory(const std::string& scan_directory, const std::string& name) {
    return (fs::path(scan_directory) / windows_directory_name / name).string();
}

prepare::prepare_options window_run_options(const prepare::prepare_options& input) {
    prepare::prepare_options o;
    o.replicates = input.replicates;
    o.segment_length = input.segment_length;
    o.centre = input.centre;
    o.merge = input.merge;
    o.cutoff = input.cutoff;
    o.test = true;
    return o;
}

window_summary run_window(const prepare::prepare_input& reading, const prepare::prepare_options& run_options,
                          const window_task& task) {
    const auto started = std::chrono::steady_clock::now();
    const std::string windows = (fs::path(task.scan_directory) / windows_directory_name).string();
    const std::string target = window_directory(task.scan_directory, task.window_name);
    const output_lock lock(target, target);
    remove_stale_staging(windows, task.window_name);
    staging_directory staging(windows, task.window_name);

    const prepare::run_markers markers = prepare::choose_run_markers(reading, task.markers);
    // Files a window does not keep are scratch, not flushed to the disk.
    prepare::write_run_files(staging.path(), prepare::run_directory_files(run_options, reading, markers),
                             task.keep_windows);

    null_stream console, errors;
    analysis_request request;
    request.directory = staging.path();
    request.thread_count = task.threads;
    request.console = console.stream();
    request.errors = errors.stream();
    request.keep_replicate_extremes = true;
    request.durable_outputs = task.keep_windows;
    request.trim_memory_between_stages = false;
    const analysis_result result = run_analysis(request);

    window_summary summary;
    summary.plan = task.plan_identity;
    summary.window = task.window_name;
    summary.families = static_cast<int>(reading.families.families.size());
    summary.markers = static_cast<int>(markers.markers.size());
    if (result.status != 0) {
        // Memory and files are the scan's faults; anything else stopped this
        // window's analysis alone.
        if (result.fault_on_errors) throw run_stop{result.fault, true, result.status};
        if (memory_fault(result.fault)) {
            std::string text = result.fault;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            stop_run(text + " (the window " + task.window_name +
                         "; the windows that run side by side share the memory: fewer --threads leave each more)\n",
                     result.status);
        }
        if (file_fault(result.fault)) stop_run(fault_in_window(result.fault, target), result.status);
        summary.status = failure_status(result.fault);
    } else {
        summary.status = std::string(window_ran);
        summary.haplotypes = result.haplotype_count;
        summary.overall_upper = result.overall_upper;
        summary.overall_lower = result.overall_lower;
        summary.statistic = result.statistic;
        summary.p_upper = result.p_upper;
        summary.p_lower = result.p_lower;
        write_replicate_extremes((fs::path(staging.path()) / extremes_file_name).string(), task.window_name,
                                 extremes_of(result), task.keep_windows);
    }
    if (!task.keep_windows) keep_only(staging.path(), {summary_file_name, extremes_file_name});
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Not flushed to the disk either: both files carry a checksum, and a
    // window whose files a power failure damaged is run again.
    write_file((fs::path(staging.path()) / summary_file_name).string(), summary_text(summary), task.keep_windows);
    staging.commit(target);
    return summary;
}

}  // namespace hapshare::scan
