/*
 * Carries out a scan, either whole in one process or as one step of a workflow, and returns the
 * text to report. The whole scan and the plan step share plan_scan, which reuses the plan in the
 * output directory or makes a new one, takes the lock on it and lists the windows still to run.
 * The whole scan then runs those windows on a pool of threads over one shared reading and gathers
 * the results from the directory. The window step works from the stored plan alone and reads just
 * its window's region, and the gathering step reads the plan and the finished windows. Results
 * pass between the steps through the directory, where a finished window counts only under the
 * plan's identity.
 */
#include "scan_driver/scan_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#include "driver/analysis.h"
#include "driver/version.h"
#include "io/output_file.h"
#include "io/output_lock.h"
#include "io/text_input.h"
#include "numeric/run_stop.h"
#include "prepare/prepare_input.h"
#include "prepare/report_text.h"
#include "prepare/run_markers.h"
#include "scan_driver/input_fingerprint.h"
#include "scan_driver/scan_directory.h"
#include "scan_driver/scan_gather.h"
#include "scan_driver/scan_layout.h"
#include "scan_driver/scan_plan.h"
#include "scan_driver/window_run.h"

namespace hapshare::scan {

namespace fs = std::filesystem;
using prepare::count_of;
using steady = std::chrono::steady_clock;

namespace {

// Uses the steady clock, so a change of the system's time during a scan can't distort the
// durations.
double seconds_since(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

std::string path_in(const std::string& directory, const std::string& name) {
    return (fs::path(directory) / name).string();
}

// The scan directory may be new, empty, or a scan's; its plan, if it has one.
std::optional<scan_plan> existing_plan(const std::string& directory) {
    // Checked before anything else in the directory is used, so a mistaken --out stops the run
    // before a plan is written among other files.
    const std::vector<std::string> foreign = foreign_scan_entries(directory);
    if (!foreign.empty())
        scan_error("the directory " + directory + " holds " + count_of(foreign.size(), "file", "files") +
                   " hapshare-scan did not write (" + prepare::name_list(foreign) +
                   "); choose a new directory with --out");
    const std::string path = path_in(directory, plan_file_name);
    std::error_code error;
    if (!fs::exists(path, error)) return std::nullopt;
    return read_plan(path);
}

void make_scan_directory(const std::string& directory) {
    std::error_code error;
    fs::create_directories(fs::path(directory) / windows_directory_name, error);
    // create_directories makes missing parents too and does not fail when the directory is already
    // there, so an existing scan directory passes; the second test makes sure that the name really
    // is a directory.
    if (error || !fs::is_directory(fs::path(directory) / windows_directory_name))
        stop_run("can't create the output directory " + path_in(directory, windows_directory_name) + "\n", 1);
}

// One reading of the input and the scan laid out over it.
struct scan_reading {
    prepare::prepare_input input;
    scan_layout layout;
    double seconds = 0;
};

// The time covers both the reading and the laying out, and becomes the "reading" stage of the plan
// and of the run's account.
scan_reading read_scan_input(const scan_options& options) {
    const auto started = steady::now();
    scan_reading r;
    r.input = prepare::read_prepare_input(options.input);
    r.layout = lay_out_scan(r.input, options, path_in(options.out_dir, log_file_name));
    r.seconds = seconds_since(started);
    return r;
}

// Copies the results of one reading into a plan that no longer needs it. Settings and inputs come
// from the caller, which has compared them with a stored plan, if there was one to keep.
scan_plan plan_of(const scan_options& options, const std::vector<setting>& settings,
                  const std::vector<input_file>& inputs, const scan_reading& reading, double checksum_seconds) {
    std::error_code error;
    scan_plan plan;
    plan.version = program_version;
    plan.command_line = options.command_line;
    plan.directory = fs::current_path(error).string();
    plan.settings = settings;
    plan.inputs = inputs;
    plan.family_count = static_cast<int>(reading.input.families.families.size());
    plan.child_count = reading.layout.child_count;
    plan.markers_read = reading.layout.markers_read;
    plan.markers_scanned = reading.layout.markers_scanned;
    // The layout has two texts: report is stored in the plan, while plan_scan passes console on to
    // the run's own output.
    plan.report = reading.layout.report;
    plan.seconds = {{"checksums", checksum_seconds}, {"reading", reading.seconds}};
    plan.chromosomes = reading.layout.chromosomes;
    return plan;
}

// Tests each window in the directory against this plan's identity, so one left by another plan
// counts as still to run. The names come back in plan order. Besides listing, it tidies up the
// locks of finished windows.
std::vector<std::string> pending_windows(const std::string& directory, const scan_plan& plan) {
    const std::string identity = plan_identity(plan);
    std::vector<std::string> pending;
    for (const window_place& place : plan_windows(plan)) {
        if (!window_done(directory, place.window->name, identity))
            pending.push_back(place.window->name);
        else  // a run killed right after committing the window leaves its lock file
            remove_stale_lock(window_directory(directory, place.window->name));
    }
    return pending;
}

// Assumes that the remaining windows take as long on average as those done: 10 of 40 done in 120 s
// leaves 120 / 10 * 30 = 360 s, shown as "about 6 min left". Before the first window is done there
// is no average and the division would be by zero, so the text is empty.
std::string time_left(double elapsed, long long done, long long total) {
    if (done == 0 || done >= total) return "";
    const double left = elapsed / static_cast<double>(done) * static_cast<double>(total - done);
    char text[64];
    if (left < 60)
        std::snprintf(text, sizeof text, "about %.0f s left", left);
    else if (left < 3600)
        std::snprintf(text, sizeof text, "about %.0f min left", left / 60);
    else
        std::snprintf(text, sizeof text, "about %.1f h left", left / 3600);
    return text;
}

// A window to run, with its markers already looked up in the shared reading, so the workers need
// neither the plan nor the layout.
struct window_job {
    std::string name;
    std::vector<int> markers;
};

// Runs the windows, as many at once as the threads allow, each with its
// share of the threads. A fault of the scan stops the others after their
// current window; the first is then raised. Windows done stay done.
void run_windows(const scan_reading& reading, const scan_options& options, const std::string& identity,
                 const std::vector<window_job>& jobs, progress_meter* progress) {
    if (jobs.empty()) return;
    const int threads = options.threads > 0 ? options.threads : available_cores();
    // Never more workers than windows; threads left over go to the workers as larger shares.
    const int workers = std::min<int>(threads, static_cast<int>(jobs.size()));
    const prepare::prepare_options run_options = window_run_options(options.input);
    std::atomic<std::size_t> next{0};
    std::atomic<long long> done{0};
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable changed;
    std::optional<run_stop> fault;
    int running = workers;

    const auto work = [&](int share) {
        for (;;) {
            // The counter hands each index to one worker alone, without the lock. It may run past
            // the number of jobs, as each worker fetches once more before it leaves, hence the >=
            // below.
            const std::size_t k = next.fetch_add(1);
            if (k >= jobs.size() || stopping.load()) break;
            std::optional<run_stop> stopped;
            // An exception that leaves a thread's function ends the whole program, so faults are
            // caught here and carried to the main thread as a run_stop.
            try {
                window_task task{options.out_dir, identity, jobs[k].name, jobs[k].markers, share, options.keep_windows};
                (void)run_window(reading.input, run_options, task);
                ++done;
            } catch (const run_stop& stop) {
                stopped = stop;
            } catch (const std::exception& e) {
                // Raised again in the main thread, which reports it as the
                // program does.
                stopped = run_stop{is_out_of_memory(e) ? out_of_memory_text("hapshare-scan")
                                                       : "hapshare-scan: " + std::string(e.what()) + "\n",
                                   true, 1};
            }
            if (stopped) {
                // Several workers may fail at about the same time; the lock makes sure that the
                // first fault stored is kept and the later ones are dropped.
                const std::lock_guard<std::mutex> hold(lock);
                if (!fault) fault = *stopped;
                stopping = true;
            }
            // Sent without the lock, so it can slip by just before the main thread starts to wait;
            // the wait's limit of 250 ms then bounds the delay.
            changed.notify_all();
        }
        // running is a plain int shared by the workers and the main thread, so it is touched only
        // under the lock once the workers have started.
        const std::lock_guard<std::mutex> hold(lock);
        --running;
        changed.notify_all();
    };

    const auto started = steady::now();
    std::vector<std::thread> pool;
    // The remainder of the division goes to the first workers: 8 threads for 3 windows give shares
    // of 3, 3 and 2, and 8 threads for 100 windows give 8 workers with 1 each. The shares add up
    // to threads.
    for (int w = 0; w < workers; ++w) pool.emplace_back(work, threads / workers + (w < threads % workers ? 1 : 0));
    {
        std::unique_lock<std::mutex> hold(lock);
        const auto total = static_cast<long long>(jobs.size());
        while (running > 0) {
            // Wakes after a window, after a worker's end or after 250 ms, whichever comes first,
            // so the time left is refreshed during long windows too. Waking for no reason does no
            // harm, as the loop tests running again.
            changed.wait_for(hold, std::chrono::milliseconds(250));
            const std::string left = time_left(seconds_since(started), done.load(), total);
            show_progress(progress, "windows", done.load(), total, left.empty() ? nullptr : left.c_str());
        }
    }
    // Must come before the throw: destroying a thread that was not joined ends the program, and
    // the workers use this function's local variables until they return.
    for (std::thread& t : pool) t.join();
    clear_progress(progress);
    if (fault) throw *fault;
}

// Looks up the markers of each pending window. The index c serves both the plan and the layout, so
// their chromosomes must be the same and in the same order, which plan_scan checks when it reads
// the input for a stored plan.
std::vector<window_job> jobs_of(const scan_plan& plan, const scan_layout& layout,
                                const std::vector<std::string>& pending) {
    std::vector<window_job> jobs;
    for (std::size_t c = 0; c < plan.chromosomes.size(); ++c)
        for (const planned_window& w : plan.chromosomes[c].windows)
            if (std::find(pending.begin(), pending.end(), w.name) != pending.end())
                jobs.push_back({w.name, window_markers(layout, c, w.span)});
    return jobs;
}

std::string report_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The plan step, shared by the whole scan: reads the input when the plan is
// new or windows are left to run, writes the plan when it is new. Holds the
// plan's lock in `lock`.
struct planned_scan {
    // What plan_scan leaves for its callers. plan.seconds holds the times of the run that made the
    // plan, while seconds holds those of this run.
    scan_plan plan;
    // Empty when a stored plan was enough and no window needed the input.
    std::optional<scan_reading> reading;
    std::vector<std::string> pending;
    // Windows already finished when this run started; together with pending they make up the
    // plan's windows.
    int done_before = 0;
    std::string report;
    std::vector<std::pair<std::string, double>> seconds;
};

// The input files' checksums, computed in a thread of their own: they read
// every byte of the input as the reading does, and neither needs the other,
// so a new scan reads its input meanwhile. Their fault is the one reported
// when both fail, as if they had come first.
class checksum_job {
public:
    // Without launch::async the library could put the work off until get() and run it in the
    // caller's thread, and nothing would be gained. The paths are moved into the task, so it does
    // not depend on the caller's list.
    explicit checksum_job(std::vector<std::string> paths)
        : result_(std::async(std::launch::async, [paths = std::move(paths)] {
              const auto started = steady::now();
              std::vector<input_file> files = fingerprint_inputs(paths);
              return std::make_pair(std::move(files), seconds_since(started));
          })) {}

    // The files' fingerprints and the seconds they took; waits for them, and
    // raises their fault.
    const std::pair<std::vector<input_file>, double>& get() {
        // A future gives its result only once, so the value is kept for later calls. When the
        // computation failed, get() raises the fault and nothing is kept; the future is then
        // spent, and get() must not be called again.
        if (!value_) value_ = result_.get();
        return *value_;
    }

private:
    std::future<std::pair<std::vector<input_file>, double>> result_;
    std::optional<std::pair<std::vector<input_file>, double>> value_;
};

// Decides whether the stored plan can be used, reads the input if it has to, takes the lock and
// brings the directory into line with the plan. read_for_windows is true for the whole scan, which
// needs a reading for its pending windows, and false for the plan step, which needs one only to
// make a new plan. The lock is left in the caller's variable, so it lasts as long as the caller
// keeps it.
planned_scan plan_scan(const scan_options& options, std::optional<output_lock>& lock, bool read_for_windows) {
    planned_scan s;
    const std::vector<setting> settings = scan_settings(options);
    checksum_job checksums(input_paths(options.input));
    std::optional<scan_plan> stored;
    try {
        stored = existing_plan(options.out_dir);
    } catch (...) {
        // Raises the checksums' own fault if they failed, which then takes the place of the
        // directory's; otherwise the throw below passes on the first one.
        checksums.get();
        throw;
    }
    // A stored plan is checked against the checksums before anything is read,
    // so that a scan of other input is refused at once.
    if (!stored || options.restart) {
        // Kept back until the checksums are known: get() raises their fault first, and only if
        // they succeeded is that of the reading raised.
        std::exception_ptr reading_fault;
        try {
            s.reading = read_scan_input(options);
        } catch (...) {
            reading_fault = std::current_exception();
        }
        checksums.get();
        if (reading_fault) std::rethrow_exception(reading_fault);
    }
    const auto& [inputs, checksum_seconds] = checksums.get();
    s.seconds.emplace_back("checksums", checksum_seconds);

    if (stored && !options.restart) {
        const std::string difference = plan_difference(*stored, settings, inputs);
        if (!difference.empty())
            scan_error(options.out_dir + " holds a scan of other settings or input files (" + difference +
                       "); give --restart to scan again from nothing there, or choose another --out");
    }
    // From here on there are two cases: a stored plan that has passed the comparison, or a new
    // one, because there was none or --restart was given.
    const bool reuse = stored && !options.restart;
    // The input is not read when the plan step finds a plan that fits, nor when a whole scan finds
    // no window left to run.
    if (reuse && (!read_for_windows || pending_windows(options.out_dir, *stored).empty())) {
        s.plan = *stored;
    } else {
        // Still unread when a stored plan is resumed, as the reading above is for new plans.
        if (!s.reading) s.reading = read_scan_input(options);
        s.seconds.emplace_back("reading", s.reading->seconds);
        s.report = report_of(s.reading->layout.console);
        if (reuse) {
            s.plan = *stored;
            // The windows are run with marker indices from this reading but under the names in the
            // stored plan, so both must describe the same chromosomes, markers and windows.
            if (s.plan.chromosomes != s.reading->layout.chromosomes)
                scan_error("the input laid out as a scan differs from the plan in " + options.out_dir +
                           " although its settings and files are the same; give --restart to scan it again");
        } else {
            s.plan = plan_of(options, settings, inputs, *s.reading, checksum_seconds);
        }
    }
    std::error_code error;
    fs::create_directories(options.out_dir, error);
    if (error || !fs::is_directory(options.out_dir))
        stop_run("can't create the output directory " + options.out_dir + "\n", 1);
    // Taken before the plan is written or the windows are listed for good, so two runs can't both
    // do so in one directory.
    lock.emplace(path_in(options.out_dir, plan_file_name), path_in(options.out_dir, plan_file_name));
    if (!reuse) {
        // A stored plan gets here only with --restart. The old scan is cleared before the new plan
        // is written, not after, so that the clearing can't touch the new file.
        if (stored) clear_scan(options.out_dir);
        write_file(path_in(options.out_dir, plan_file_name), plan_text(s.plan));
    }
    // Comes after the clearing, so that the windows' directory is there for the run whatever was
    // cleared.
    make_scan_directory(options.out_dir);
    // Listed again, now under the lock and after any clearing; this list, not the one tested
    // above, is what the run works from.
    s.pending = pending_windows(options.out_dir, s.plan);
    s.done_before = s.plan.window_count() - static_cast<int>(s.pending.size());
    // Reached without a reading when the stored plan seemed finished at the first look but has
    // windows to run now. It keeps the promise whole_scan relies on: pending windows come with a
    // reading.
    if (read_for_windows && !s.pending.empty() && !s.reading) {
        s.reading = read_scan_input(options);
        s.seconds.emplace_back("reading", s.reading->seconds);
    }
    return s;
}

std::string whole_scan(const scan_options& options, progress_meter* progress) {
    // Declared first and held until the function returns, so the lock covers the running of the
    // windows, the gathering and the outputs.
    std::optional<output_lock> lock;
    planned_scan s = plan_scan(options, lock, true);
    std::string report = s.report;
    const int windows = s.plan.window_count();
    if (s.done_before > 0)
        report += "resuming the scan in " + options.out_dir + ": " + std::to_string(s.done_before) + " of " +
                  count_of(windows, "window is", "windows are") + " done\n";
    const auto started = steady::now();
    // Reading s.reading is allowed here because plan_scan was called with read_for_windows true
    // and so fills it whenever pending is not empty.
    if (!s.pending.empty())
        run_windows(*s.reading, options, plan_identity(s.plan), jobs_of(s.plan, s.reading->layout, s.pending),
                    progress);
    s.seconds.emplace_back("windows", seconds_since(started));
    // Gathers from the directory and not from memory, so windows done by an earlier run and by
    // this one are treated alike.
    const gathered_scan scan = gather_windows(options.out_dir, s.plan);
    run_account account{options.command_line, s.seconds, s.done_before, static_cast<int>(s.pending.size())};
    return report + write_scan_outputs(options.out_dir, s.plan, scan, account);
}

std::string plan_only(const scan_options& options) {
    std::optional<output_lock> lock;
    const planned_scan s = plan_scan(options, lock, false);
    const int windows = s.plan.window_count();
    std::string text = s.report;
    // Without read_for_windows the input is read only for a new plan, so the presence of a reading
    // tells a new plan from a stored one. A new plan of 12 windows gives "planned 12 windows in
    // out/scan.plan, 0 done" for --out out.
    if (s.reading)
        text += "planned " + count_of(windows, "window", "windows") + " in " + path_in(options.out_dir, plan_file_name);
    else
        text += "the plan in " + path_in(options.out_dir, plan_file_name) + " is up to date: " +
                count_of(windows, "window", "windows");
    return text + ", " + std::to_string(s.done_before) + " done\n";
}

// For the steps that need a plan made beforehand: a missing one is a fault here, where
// existing_plan takes it as a new scan.
scan_plan plan_of_directory(const std::string& directory) {
    const std::string path = path_in(directory, plan_file_name);
    std::error_code error;
    if (!fs::exists(path, error))
        scan_error(directory + " holds no scan plan (" + path + "): make one first with hapshare-scan --plan");
    return read_plan(path);
}

// The window's markers from a reading of its span alone: those the plan
// lists, found among the span's markers that are left after the checks.
std::vector<int> span_markers(const prepare::prepare_input& in, const planned_chromosome& c, const planned_window& w) {
    // Offers each marker that was read to the same checks as a run's, since the plan lists only
    // markers that passed them.
    std::vector<int> all(in.source.genotypes.markers.size());
    std::iota(all.begin(), all.end(), 0);
    const prepare::run_markers checked = prepare::choose_run_markers(in, all);
    const long long from = c.markers[static_cast<std::size_t>(w.span.first)].position;
    std::size_t before = 0;  // the plan's markers at the span's first position that precede the window
    // The region starts at a position, not at a marker, so it also brings in earlier markers at
    // that same position. With plan positions 100, 200, 200, 300 and a window starting at index 2,
    // the marker at index 1 is counted and the one at 100 stops the loop, so before is 1.
    for (int j = w.span.first - 1; j >= 0 && c.markers[static_cast<std::size_t>(j)].position == from; --j) ++before;
    std::vector<int> markers;
    // Markers that share the window's last position but lie after it are read too; stopping at the
    // span's count leaves them out.
    for (std::size_t k = before; k < checked.markers.size() && markers.size() < static_cast<std::size_t>(w.span.count);
         ++k)
        markers.push_back(checked.markers[k].source);
    // Fewer markers than planned, or one with another name or position, means that the window
    // would not be the one planned; the comparison stops at the first mismatch.
    bool same = markers.size() == static_cast<std::size_t>(w.span.count);
    for (std::size_t i = 0; same && i < markers.size(); ++i) {
        const prepare::source_marker& m = in.source.genotypes.markers[static_cast<std::size_t>(markers[i])];
        const planned_marker& p = c.markers[static_cast<std::size_t>(w.span.first) + i];
        same = m.id == p.id && m.position == p.position;
    }
    if (!same)
        scan_error("the input's markers of the window " + w.name + " are not those of the plan: the input changed?");
    return markers;
}

// Runs a single planned window, perhaps on another machine than the plan was made on. The input
// and analysis settings come from the plan; the command line gives the directory, the window's
// name, the threads and whether to keep the run directory. It takes no lock on the plan, so
// several windows of one scan can run as jobs side by side.
std::string one_window(const scan_options& options) {
    const scan_plan plan = plan_of_directory(options.out_dir);
    const window_place place = find_window(plan, options.window_name);
    // front() is allowed here because parse_plan refuses a plan without a chromosome and a
    // chromosome without a window.
    if (place.window == nullptr)
        scan_error("the plan in " + options.out_dir + " has no window " + hapshare::quoted(options.window_name) +
                   " (its windows are named like " + plan_windows(plan).front().window->name + ")");
    const std::string identity = plan_identity(plan);
    const std::string& name = place.window->name;
    // Answered before the input is touched, so repeating a finished job costs no checksums and no
    // reading.
    if (window_done(options.out_dir, name, identity)) return "the window " + name + " is done\n";

    scan_options planned = options_from_settings(plan.settings);
    const std::vector<input_file> inputs = fingerprint_inputs(input_paths(planned.input));
    // The plan's settings stand on both sides, so nothing but the input files can differ.
    const std::string difference = plan_difference(plan, plan.settings, inputs);
    if (!difference.empty()) scan_error("the input changed since the scan was planned: " + difference);
    const planned_chromosome& c = *place.chromosome;
    const planned_window& w = *place.window;
    // The region names the chromosome already, and it takes the place of any --region of the plan;
    // the window lies within what that one had let through.
    planned.input.chromosomes.clear();
    // Runs from the first to the last marker of the window: on chromosome 2, with markers at 1500,
    // 1720 and 2300, it is "2:1500-2300". The last index is first + count - 1.
    planned.input.region = c.name + ":" + std::to_string(c.markers[static_cast<std::size_t>(w.span.first)].position) +
                           "-" +
                           std::to_string(c.markers[static_cast<std::size_t>(w.span.first + w.span.count - 1)].position);
    const prepare::prepare_input in = prepare::read_prepare_input(planned.input);
    // Compared because the plan's figure was taken from a reading of the scan's input, while this
    // one reads a narrower region; the window must rest on as many families as the rest of the
    // scan.
    if (static_cast<int>(in.families.families.size()) != plan.family_count)
        scan_error("the input holds " + std::to_string(in.families.families.size()) + " families where the plan has " +
                   std::to_string(plan.family_count));
    // The job has just this window, so it gets the threads undivided, unlike the windows of
    // run_windows.
    window_task task{options.out_dir, identity, name, span_markers(in, c, w),
                     options.threads > 0 ? options.threads : available_cores(), options.keep_windows};
    const window_summary summary = run_window(in, window_run_options(planned.input), task);
    return "the window " + name + (summary.ran() ? std::string(" ran") : " " + summary.status) + "\n";
}

std::string gather_only(const scan_options& options) {
    const scan_plan plan = plan_of_directory(options.out_dir);
    // Held until the outputs are written, so no whole scan or plan step that takes the same lock
    // changes the directory meanwhile.
    const output_lock lock(path_in(options.out_dir, plan_file_name), path_in(options.out_dir, plan_file_name));
    const gathered_scan scan = gather_windows(options.out_dir, plan);
    // This step ran no windows itself, so its account has no stage times and zeros for the windows
    // done before and now.
    return write_scan_outputs(options.out_dir, plan, scan, {options.command_line, {}, 0, 0});
}

}  // namespace

// Sends the run to its step. The progress meter goes to the whole scan alone, the one step that
// works through many windows; faults leave as exceptions or end the run, so a returned text means
// that the step is finished.
std::string run_scan(const scan_options& options, progress_meter* progress) {
    switch (options.step_kind) {
        case scan_step::whole: return whole_scan(options, progress);
        case scan_step::plan: return plan_only(options);
        case scan_step::window: return one_window(options);
        case scan_step::gather: return gather_only(options);
    }
    return "";
}

}  // namespace hapshare::scan
