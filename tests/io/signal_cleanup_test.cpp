// What a signal leaves of a run's files: a child process takes a lock and
// writes an output (through a named temporary file, as on a file system
// without unnamed files, and through an unnamed one), then is signalled.
#include "io/signal_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "io/output_file.h"
#include "io/output_lock.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::temp_dir;

// Runs `body` in a child process and returns the signal that ended it (0 when
// it exited).
int ending_signal(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::vector<std::string> entries(const temp_dir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SignalCleanup, CaughtSignalsLeaveNoNamedFile) {
    for (const bool named : {true, false})
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
            temp_dir dir;
            dir.write("out.txt", "earlier\n");
            const std::string path = (dir.path() / "out.txt").string();
            EXPECT_EQ(ending_signal([&] {
                          clean_up_on_signals();
                          prefer_named_temporaries(named);
                          const output_lock lock(path, "out.txt");
                          output_file out(path);
                          std::fputs("new\n", out.stream());
                          out.finish();
                          raise(signal_number);
                      }),
                      signal_number);
            EXPECT_EQ(entries(dir), std::vector<std::string>{"out.txt"}) << named << " " << signal_number;
            EXPECT_EQ(dir.read("out.txt"), "earlier\n");
        }
}

// SIGKILL cannot be caught: an unnamed file vanishes with the process, and
// only the empty lock file stays, which the next run takes over and removes.
TEST(SignalCleanup, SigkillLeavesAnEmptyLockFileAtMost) {
    temp_dir dir;
    const std::string path = (dir.path() / "out.txt").string();
    EXPECT_EQ(ending_signal([&] {
                  const output_lock lock(path, "out.txt");
                  output_file out(path);
                  std::fputs("new\n", out.stream());
                  out.finish();
                  raise(SIGKILL);
              }),
              SIGKILL);
    EXPECT_EQ(entries(dir), std::vector<std::string>{".out.txt.lock"});
    EXPECT_EQ(dir.read(".out.txt.lock"), "");
    { const output_lock again(path, "out.txt"); }
    EXPECT_TRUE(entries(dir).empty());
}

// A signal that comes while files are being put in place waits until they
// all are: the run ends with the new files.
TEST(SignalCleanup, ASignalWaitsForTheCommit) {
    temp_dir dir;
    const std::string a = (dir.path() / "a.txt").string(), b = (dir.path() / "b.txt").string();
    EXPECT_EQ(ending_signal([&] {
                  clean_up_on_signals();
                  output_group group;
                  std::fputs("a\n", group.add(a));
                  std::fputs("b\n", group.add(b));
                  const signals_held hold;
                  raise(SIGTERM);
                  group.commit();
              }),
              SIGTERM);
    EXPECT_EQ(dir.read("a.txt") + dir.read("b.txt"), "a\nb\n");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
}  // namespace hapshare
