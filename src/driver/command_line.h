#pragma once
// hapshare's command line. With no argument the program runs the analysis
// that `parameters` in the current directory describes; the only options are
// the thread count and the two that print and exit.
#include <string>
#include <string_view>

namespace hapshare {

struct command_line {
    enum class action { run, help, version, refuse } what = action::run;
    int thread_count = 0;  // 0: every core
    std::string fault;     // why the command line was refused
};

// Reads --threads N (or --threads=N), --help and --version; HAPSHARE_THREADS,
// when set, gives the thread count that --threads does not. A thread count
// must be a whole number from 1 to max_threads. A HAPSHARE_MEMORY_LIMIT that
// is not a memory size is refused as well.
command_line read_command_line(int argc, char** argv, const char* threads_variable);

inline constexpr int max_threads = 1024;

// A thread count's text: a whole number from 1 to max_threads.
bool read_thread_count(std::string_view text, int& count);

// The usage line and the help text.
std::string usage_line(const char* name);
std::string help_text(const char* name);

}  // namespace hapshare
