#pragma once
// How a run ends early. A routine that meets a fatal condition throws a
// run_stop; the entry point prints its text on the named stream and exits with
// its status. Unwinding (rather than exit() on the spot) lets every array
// release itself and lets tests observe the exact message.
#include <exception>
#include <string>

namespace hapshare {

struct run_stop {
    std::string text;   // printed verbatim, newlines included
    bool to_stderr;
    int status;
};

// Ends the run with `text` on standard output and the given exit status.
[[noreturn]] void stop_run(std::string text, int status = 1);

// Allocation failure: the banner, the message and the closing line on standard
// error, exit status 1.
[[noreturn]] void run_error(const std::string& message);

// Prints a run_stop the way the program does and returns its exit status.
int report_run_stop(const run_stop& stop);

// "<program>: out of memory (an allocation failed)": the line on standard
// error with which a tool ends, status 1, when memory runs out outside the
// checked arrays (std::bad_alloc).
std::string out_of_memory_text(const std::string& program);

// Whether an exception means that memory ran out: std::bad_alloc, or
// std::length_error (a container asked for more than it can hold).
bool is_out_of_memory(const std::exception& e);

}  // namespace hapshare
