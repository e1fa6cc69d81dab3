// A scan stopped at any moment resumes to the same final files: killed with
// SIGKILL again and again at moments spread over its run, and stopped by a
// full disk, it leaves only whole files and whole windows, and the same
// command then finishes it with the tables and plots of a scan that ran
// through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/scan_tables.h"
#include "scan_driver/scan_directory.h"
#include "scan_driver/scan_gather.h"
#include "scan_driver/scan_plan.h"
#include "test_support.h"
#include "tools/scan_support.h"

namespace hapshare::scan {
namespace {

namespace fs = std::filesystem;
using hapshare::testing::read_file;
using hapshare::testing::run_shell;
using hapshare::testing::temp_dir;
using testing::final_files;
using testing::run_scan;
using testing::simulate_fileset;

std::vector<std::string> with_out(std::vector<std::string> args, const std::string& out) {
    args.push_back("--out");
    args.push_back(out);
    return args;
}

std::string quoted_command(const std::vector<std::string>& args) {
    std::string command = "'" + std::string(HAPSHARE_SCAN_BINARY) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return command;
}

// What a stopped scan may leave: whole windows, and in windows/ the staging
// directories and lock files of the windows it was running; beside them only
// the scan's own files, each whole (the plan reads back; tables, if there,
// belong together).
void expect_only_whole_files(const fs::path& scan, int& windows_done, int& windows_planned) {
    windows_done = windows_planned = 0;
    if (!fs::exists(scan)) return;
    EXPECT_EQ(foreign_scan_entries(scan.string()), std::vector<std::string>{});
    if (!fs::exists(scan / plan_file_name)) return;
    const scan_plan plan = read_plan((scan / plan_file_name).string());
    windows_planned = plan.window_count();
    const std::string identity = plan_identity(plan);
    if (fs::exists(scan / "windows")) {
        for (const fs::directory_entry& entry : fs::directory_iterator(scan / "windows")) {
            const std::string name = entry.path().filename().string();
            if (name[0] == '.') continue;  // a staging directory or a lock file
            EXPECT_TRUE(window_done(scan.string(), name, identity)) << name << " is there but not whole";
            ++windows_done;
        }
    }
    if (fs::exists(scan / "windows.tsv")) {
        EXPECT_NO_THROW((void)read_scan_tables(scan.string()));
    }
}

TEST(ScanResume, KilledAtAnyMomentResumesToTheSameFiles) {
    temp_dir dir;
    simulate_fileset(dir, "data", 60, 64, 17, 30, 20);
    const std::vector<std::string> scan = {"--file", "data", "--window", "8", "--step", "4", "--replicates", "8000",
                                           "--threads", "2"};
    const auto whole = run_scan(dir.path(), with_out(scan, "whole"));
    ASSERT_EQ(whole.status, 0) << whole.out;
    const std::string expected = final_files(dir.path() / "whole");

    // Kill the scan at moments from just after its start to past its end,
    // each time resuming what the last one left, until one runs through.
    bool partway = false;
    int kills = 0;
    for (double delay = 0.005;; delay *= 1.5) {
        ASSERT_LT(delay, 60.0) << "the scan never ran through";
        const auto r = run_shell(dir.path(), "{ " + quoted_command(with_out(scan, "killed")) +
                                                 " >/dev/null 2>&1 </dev/null & } ; pid=$!; sleep " +
                                                 std::to_string(delay) + "; kill -9 $pid 2>/dev/null; wait $pid; echo $?");
        const int status = std::stoi(r.out);
        int done = 0, planned = 0;
        expect_only_whole_files(dir.path() / "killed", done, planned);
        if (status == 0) break;
        ASSERT_EQ(status, 137) << "killed by SIGKILL";
        ++kills;
        partway = partway || (done > 0 && done < planned);
    }
    EXPECT_GE(kills, 3);
    EXPECT_TRUE(partway) << "no kill fell between the first window and the last";
    EXPECT_EQ(final_files(dir.path() / "killed"), expected);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path() / "killed/windows"))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    EXPECT_NE(read_file(dir.path() / "killed/scan.log").find("resumed: "), std::string::npos);
}

// A disk that fills up stops the scan with one line naming the file that
// could not be written and status 1; what it leaves is whole, and once there
// is room the same command finishes it. The scan directory lies on a small
// tmpfs mounted in a mount namespace of the test's own, which vanishes with
// it; without root (or without unshare) the test is skipped.
TEST(ScanResume, FullDiskStopsWithOneLineAndResumes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    temp_dir dir;
    simulate_fileset(dir, "data", 40, 40, 4);
    const std::vector<std::string> scan = {"--file", "data", "--window", "6", "--step", "3", "--replicates", "4000"};
    const auto whole = run_scan(dir.path(), with_out(scan, "whole"));
    ASSERT_EQ(whole.status, 0) << whole.out;

    fs::create_directory(dir.path() / "disk");
    const std::string script =
        "unshare -m sh -c '"
        "mount -t tmpfs -o size=400k tmpfs disk || exit 77; " +
        quoted_command(with_out(scan, "disk/s")) + " >full.out 2>full.err </dev/null; echo $? >full.status; "
        "cp -a disk/s stopped; mount -o remount,size=20m disk || exit 77; " +
        quoted_command(with_out(scan, "disk/s")) + " >again.out 2>&1 </dev/null; echo $? >again.status; "
        "cp -a disk/s finished'";
    const auto r = run_shell(dir.path(), script);
    if (r.status == 77) GTEST_SKIP() << "cannot mount a tmpfs here: " << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("full.status"), "1\n");
    const std::string message = dir.read("full.out");
    EXPECT_EQ(message.rfind("can't write the file disk/s/", 0), 0u) << message;
    EXPECT_NE(message.find(": No space left on device\n"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    int done = 0, planned = 0;
    expect_only_whole_files(dir.path() / "stopped", done, planned);
    EXPECT_GT(planned, 0);
    EXPECT_LT(done, planned);
    EXPECT_FALSE(dir.exists("stopped/windows.tsv"));
    EXPECT_EQ(dir.read("again.status"), "0\n") << dir.read("again.out");
    EXPECT_EQ(final_files(dir.path() / "finished"), final_files(dir.path() / "whole"));
}

}  // namespace
}  // namespace hapshare::scan
