/*
 * Packs a run's last words, their stream and the exit status into a thrown run_stop, which
 * report_run_stop later prints.
 */
#include "numeric/run_stop.h"

#include <cstdio>
#include <new>
#include <stdexcept>

namespace hapshare {

void stop_run(std::string text, int status) {
    throw run_stop{std::move(text), false, status};
}

void run_error(const std::string& message) {
    throw run_stop{"Numerical Recipes run-time error...\n" + message + "\n...now exiting to system...\n", true,
                   1};
}

int report_run_stop(const run_stop& stop) {
    // Earlier output is flushed first, so it precedes the final text when both streams share one
    // destination.
    std::fflush(stdout);
    std::FILE* stream = stop.to_stderr ? stderr : stdout;
    std::fwrite(stop.text.data(), 1, stop.text.size(), stream);
    std::fflush(stream);
    return stop.status;
}

bool is_out_of_memory(const std::exception& e) {
    // The pointer form of dynamic_cast yields null on a mismatch instead of throwing.
    return dynamic_cast<const std::bad_alloc*>(&e) != nullptr || dynamic_cast<const std::length_error*>(&e) != nullptr;
}

std::string out_of_memory_text(const std::string& program) {
    return program + ": out of memory (an allocation failed)\n";
}

}  // namespace hapshare
