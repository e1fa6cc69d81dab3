#pragma once
// A scan's plan: what it reads and how (its settings and input files), the
// markers of every chromosome it scans and its windows. The plan is the first
// file of a scan directory (scan.plan). The one-process scan, the workflow's
// window jobs and its gathering all work from it, and a resumed scan compares
// it with its own command line and input files.
//
// scan.plan is text, one item per line, each line a keyword and its words:
//
//   hapshare-scan plan 1
//   version <the program's version>
//   command <the command line that made the plan>
//   directory <its working directory>
//   setting <option> <value>          the options the results depend on
//   input <size> <md5> <path>         each input file
//   identity <8 hex digits>           CRC-32 of the setting and input lines
//   families <F>
//   children <C>
//   markers <read> <scanned>
//   report <line>                     the reading's report: what was dropped and why
//   seconds <stage> <seconds>         the time the reading and the planning took
//   chromosome <name> <marker count> <window count>
//   marker <id> <position>            that chromosome's markers, in position order
//   window <name> <number> <first> <count>   that chromosome's windows
//   end
//
// The lines of one chromosome follow its chromosome line. A window's first
// marker counts from 0 in its chromosome's list.
#include <string>
#include <utility>
#include <vector>

#include "scan_driver/input_fingerprint.h"
#include "scan_driver/scan_options.h"
#include "scan_driver/window_layout.h"

namespace hapshare::scan {

inline const char* const plan_file_name = "scan.plan";
inline constexpr const char* plan_magic = "hapshare-scan plan 1";

struct planned_marker {
    std::string id;
    long long position = 0;
    bool operator==(const planned_marker&) const = default;
};

struct planned_window {
    std::string name;  // the directory under windows/
    int number = 0;    // 1-based within its chromosome
    window_span span;
    bool operator==(const planned_window&) const = default;
};

struct planned_chromosome {
    std::string name;
    std::vector<planned_marker> markers;
    std::vector<planned_window> windows;
    bool operator==(const planned_chromosome&) const = default;
};

using setting = std::pair<std::string, std::string>;  // option, value

struct scan_plan {
    std::string version;
    std::string command_line, directory;
    std::vector<setting> settings;
    std::vector<input_file> inputs;
    int family_count = 0, child_count = 0;
    int markers_read = 0, markers_scanned = 0;
    std::vector<std::string> report;
    std::vector<std::pair<std::string, double>> seconds;
    std::vector<planned_chromosome> chromosomes;

    int window_count() const;
};

// A window and the chromosome it lies on.
struct window_place {
    const planned_chromosome* chromosome = nullptr;
    const planned_window* window = nullptr;
};
std::vector<window_place> plan_windows(const scan_plan& plan);
// The window named `name`, or one with null pointers.
window_place find_window(const scan_plan& plan, const std::string& name);

// The options the results depend on, as setting lines: the input files (as
// absolute paths) and filters, the pedigree checks, the windows and the
// analysis; --threads, --keep-windows and the step of a workflow are not
// among them.
std::vector<setting> scan_settings(const scan_options& options);
// The input and analysis options back from the settings (a workflow's window
// job runs from them).
scan_options options_from_settings(const std::vector<setting>& settings);

// CRC-32 of the settings and input lines, as 8 hex digits: every window
// records its plan's, so that no window of another plan is ever gathered.
std::string plan_identity(const scan_plan& plan);

std::string plan_text(const scan_plan& plan);
// Parses scan.plan; a fault ends the run with one line naming the file and line.
scan_plan parse_plan(const std::string& path, const std::string& text);
scan_plan read_plan(const std::string& path);

// The first difference between a scan directory's plan and this run's
// settings and input files, as a phrase ("--window is 20 there and 10 here");
// empty when they agree.
std::string plan_difference(const scan_plan& stored, const std::vector<setting>& settings,
                            const std::vector<input_file>& inputs);

}  // namespace hapshare::scan
