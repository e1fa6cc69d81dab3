/*
 * Rewrites one status line on standard error; the meter carries the last line's time and width
 * between calls, for throttling and for blanking what a shorter line leaves.
 */
#include "io/progress.h"

#include <unistd.h>

#include <cstdio>

namespace hapshare {

namespace {
constexpr auto refresh_interval = std::chrono::milliseconds(250);
}

progress_meter terminal_progress() {
    progress_meter meter;
    meter.enabled = isatty(STDERR_FILENO) == 1;
    return meter;
}

void show_progress(progress_meter* meter, const char* stage, long long done, long long total, const char* note) {
    if (meter == nullptr || !meter->enabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && now - meter->last_shown < refresh_interval) return;
    meter->last_shown = now;
    char line[160];
    // Truncates, so 199 of 200 gives 99%; a total of 0 gives 100%.
    const int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    int width = std::snprintf(line, sizeof line, "%s %lld of %lld (%d%%)%s%s", stage, done, total, percent,
                              note != nullptr ? ", " : "", note != nullptr ? note : "");
    // snprintf returns the untruncated length, while a cut line holds only 159 characters.
    if (width >= static_cast<int>(sizeof line)) width = static_cast<int>(sizeof line) - 1;
    std::fflush(stdout);  // keep the program's own output ahead of the meter
    // Spaces cover the rest of a longer earlier line: 35 characters after 40 get 5.
    std::fprintf(stderr, "\r%s%*s", line,
                 static_cast<int>(meter->shown_width > static_cast<std::size_t>(width) ? meter->shown_width - width : 0),
                 "");
    std::fflush(stderr);
    meter->shown_width = static_cast<std::size_t>(width);
}

void clear_progress(progress_meter* meter) {
    // A width of 0 means no line is left to erase, so repeated calls print nothing.
    if (meter == nullptr || !meter->enabled || meter->shown_width == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(meter->shown_width), "");
    std::fflush(stderr);
    meter->shown_width = 0;
}

}  // namespace hapshare
