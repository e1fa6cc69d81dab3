#include "driver/run_driver.h"

#include <unistd.h>

#include <cstdio>

#include "driver/analysis.h"
#include "driver/command_line.h"
#include "driver/version.h"
#include "io/progress.h"
#include "io/signal_cleanup.h"

namespace hapshare {

void make_positions_relative(dvector& position, int marker_count) {
    for (int i = 2; i <= marker_count; ++i) position[i] = position[i] - position[1];
    position[1] = 0;
}

namespace {

// The prompt is printed as ever, but a key is read only from a terminal: a
// pipe or a file on standard input belongs to whoever runs the program (a
// script's loop, the commands after it) and is never consumed.
void wait_for_enter() {
    std::printf("DONE\n Press Enter to continue\n");
    std::fflush(stdout);
    if (isatty(STDIN_FILENO) == 1) (void)std::getchar();
}

}  // namespace

int hapshare_main(int argc, char** argv, const char* name, sharing_method method) {
    clean_up_on_signals();
    const command_line line = read_command_line(argc, argv, "HAPSHARE_THREADS");
    switch (line.what) {
        case command_line::action::help:
            std::fputs(help_text(name).c_str(), stdout);
            return 0;
        case command_line::action::version:
            std::printf("%s %s\n", name, program_version);
            return 0;
        case command_line::action::refuse:
            std::fprintf(stderr, "%s: %s\n%s\n", name, line.fault.c_str(), usage_line(name).c_str());
            return 2;
        case command_line::action::run:
            break;
    }
    progress_meter progress = terminal_progress();
    analysis_request request;
    request.method = method;
    request.thread_count = line.thread_count;
    request.progress = &progress;
    const analysis_result result = run_analysis(request);
    if (result.status != 0) return result.status;
    wait_for_enter();
    return 0;
}

}  // namespace hapshare
