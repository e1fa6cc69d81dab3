#pragma once
// Progress of a long run on standard error, shown only when standard error is
// a terminal, so that files, pipes and tests see exactly the program's own
// output. One line, rewritten in place at most a few times a second.
#include <chrono>
#include <string>

namespace hapshare {

struct progress_meter {
    bool enabled = false;
    std::chrono::steady_clock::time_point last_shown{};
    std::size_t shown_width = 0;
};

// A meter that shows progress when standard error is a terminal.
progress_meter terminal_progress();

// "<stage> <done> of <total> (<percent>%)", then ", <note>" when a note is
// given, throttled; a null meter or a disabled one does nothing. The last
// step (done == total) is always shown.
void show_progress(progress_meter* meter, const char* stage, long long done, long long total,
                   const char* note = nullptr);
// Clears the line before the program prints anything else.
void clear_progress(progress_meter* meter);

}  // namespace hapshare
