#pragma once
// One analysis as a library call: input, reconstruction, optional merging,
// optional test, and the outputs committed together, from explicitly named
// files. It never reads the current directory unless told to, never prompts
// and never ends the process: a fault is printed on the request's streams and
// returned as the status the program would exit with. `hapshare`, the tools
// and the tests all run analyses through it.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "io/progress.h"
#include "numeric/work_team.h"  // available_cores
#include "sharing/sharing_method.h"

namespace hapshare {

struct analysis_request {
    // The run directory: relative names in `parameters` (the data file, the
    // output file) and mergerare.txt are taken there. "." is the current one.
    std::string directory = ".";
    // The parameters file; empty means `parameters` in the run directory.
    // Messages call it "parameters" either way.
    std::string parameters_path;
    // The parameters file's text, when it is not read from a file.
    std::optional<std::string> parameters_text;
    // The pedigree file; empty means the data file `parameters` names. The
    // messages of a given file name it as given.
    std::string pedigree_path;
    sharing_method method = sharing_method::fast;
    int thread_count = 0;            // 0: every core this process may use
    std::FILE* console = stdout;     // the program's own output: p-values, warnings, faults
    std::FILE* errors = stderr;      // allocation failures
    progress_meter* progress = nullptr;
    bool keep_replicate_extremes = false;  // fill analysis_result's replicate maxima and minima
    bool durable_outputs = true;  // flush the outputs to the disk before they replace the old ones
    // Give the reconstruction's freed pages back to the system before the
    // test, so that a large run's peak is the larger stage and not their sum.
    // Analyses running side by side in one process (a scan's windows) leave it
    // off: each call locks every arena of the process, and theirs are small.
    bool trim_memory_between_stages = true;
};

struct analysis_result {
    int status = 0;                    // 0, or what the program exits with after a fault
    std::string fault;                 // after a fault: its text, as printed
    bool fault_on_errors = false;      // ... on the errors stream (an allocation failure), not the console
    std::vector<std::string> written;  // the files written, as paths
    int family_count = 0;
    int marker_count = 0;
    int haplotype_count = 0;           // in the final table (the merged one with merging)
    bool tested = false;               // the test ran; the fields below are filled
    std::vector<double> statistic;     // [0..M-1] observed statistic of each marker
    std::vector<double> p_upper;       // [0..M-1] as printed
    std::vector<double> p_lower;       // [0..M-1] the other tail
    double overall_upper = 0;
    double overall_lower = 0;
    std::vector<double> replicate_maximum;  // [0..R-1], with keep_replicate_extremes
    std::vector<double> replicate_minimum;  // [0..R-1], with keep_replicate_extremes
};

analysis_result run_analysis(const analysis_request& request);

}  // namespace hapshare
