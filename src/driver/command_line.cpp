/*
 * Turns the program's arguments and two environment variables into one command_line value that
 * says what to do. Arguments are taken from left to right, and the first help, version or fault
 * ends the reading at once. The environment is looked at only after every argument has been
 * accepted, so --help works whatever the variables hold. A thread count goes through the same
 * range check from either source.
 */
#include "driver/command_line.h"

#include <cstdlib>
#include <string_view>

#include "io/text_input.h"
#include "numeric/memory_budget.h"

namespace hapshare {

// Zero is refused here, although a thread_count of 0 stands for every core: that default is
// reached only by giving no count. On false, count may already hold an out-of-range number, such
// as 2000.
bool read_thread_count(std::string_view text, int& count) {
    return parse_int(text, count) && count >= 1 && count <= max_threads;
}

namespace {

std::string thread_fault(const std::string& where, std::string_view text) {
    return where + " takes a whole number of threads from 1 to " + std::to_string(max_threads) + ", not " +
           quoted(text);
}

}  // namespace

command_line read_command_line(int argc, char** argv, const char* threads_variable) {
    command_line line;
    // Returns a copy of line, so a fault can be recorded and handed back in one return statement.
    const auto refuse = [&](std::string fault) {
        line.what = command_line::action::refuse;
        line.fault = std::move(fault);
        return line;
    };
    bool threads_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            line.what = command_line::action::help;
            return line;
        }
        if (argument == "--version") {
            line.what = command_line::action::version;
            return line;
        }
        std::string_view value;
        if (argument == "--threads") {
            if (i + 1 >= argc) return refuse("--threads needs a number of threads");
            // The next argument is the value whatever it looks like, and ++i keeps the loop from
            // reading it again as an option. A repeated --threads overrides the earlier one.
            value = argv[++i];
        } else if (argument.starts_with("--threads=")) {
            value = argument.substr(10);
        } else {
            return refuse("unknown argument " + quoted(argument));
        }
        if (!read_thread_count(value, line.thread_count)) return refuse(thread_fault("--threads", value));
        threads_given = true;
    }
    // The variable is not even checked when --threads was given; set but empty, it counts as
    // unset.
    if (!threads_given) {
        if (const char* variable = std::getenv(threads_variable); variable != nullptr && *variable != '\0') {
            if (!read_thread_count(variable, line.thread_count))
                return refuse(thread_fault(threads_variable, variable));
        }
    }
    if (const char* limit = std::getenv(memory_limit_variable); limit != nullptr && *limit != '\0') {
        // Only the check matters here: bytes is dropped, and the result carries no memory limit.
        std::size_t bytes = 0;
        if (!parse_memory_size(limit, bytes))
            return refuse(std::string(memory_limit_variable) +
                          " takes a number of bytes, or of K, M, G or T (as in 4G or 500M), not " + quoted(limit));
    }
    return line;
}

std::string usage_line(const char* name) {
    return std::string("usage: ") + name + " [--threads N] | --help | --version";
}

std::string help_text(const char* name) {
    return usage_line(name) +
           "\n\n"
           "Runs the analysis that the file `parameters` in the current directory describes:\n"
           "haplotype reconstruction, optional merging of rare haplotypes and the haplotype\n"
           "sharing test. The outputs are written beside it (see the user guide).\n"
           "\n"
           "  --threads N   use N threads, 1 to 1024 (default: HAPSHARE_THREADS, else every\n"
           "                core); the outputs are the same for every N\n"
           "  --help        print this help and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "HAPSHARE_MEMORY_LIMIT (e.g. 4G) lowers the memory the run may take below what\n"
           "the machine has available; a run that would need more stops with a message.\n";
}

}  // namespace hapshare
