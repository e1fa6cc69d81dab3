#include "io/progress.h"

#include <gtest/gtest.h>

namespace hapshare {
namespace {

TEST(Progress, OnlyATerminalSeesIt) {
    // Tests run with standard error on a file or pipe: the meter stays off.
    progress_meter meter = terminal_progress();
    ::testing::internal::CaptureStderr();
    show_progress(&meter, "replicates", 5, 10);
    clear_progress(&meter);
    show_progress(nullptr, "replicates", 5, 10);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Progress, RewritesOneLineAndThrottles) {
    progress_meter meter;
    meter.enabled = true;
    ::testing::internal::CaptureStderr();
    show_progress(&meter, "reconstruction: segment", 1, 3);
    show_progress(&meter, "reconstruction: segment", 2, 3);  // within the refresh interval: skipped
    show_progress(&meter, "reconstruction: segment", 3, 3);  // the last step always shows
    clear_progress(&meter);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\rreconstruction: segment 1 of 3 (33%)"
              "\rreconstruction: segment 3 of 3 (100%)"
              "\r" + std::string(37, ' ') + "\r");
}

}  // namespace
}  // namespace hapshare
