#include "io/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "numeric/run_stop.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::temp_dir;

std::string stop_text(const std::function<void()>& body) {
    try {
        body();
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.status, 1);
        return stop.text;
    }
    return "no stop";
}

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
    temp_dir dir;
    const std::string path = (dir.path() / "out.txt").string();
    dir.write("out.txt", "old\n");
    {
        output_file out(path);
        std::fputs("new\n", out.stream());
        EXPECT_EQ(dir.read("out.txt"), "old\n");  // not yet
    }  // abandoned: the old file stays and no temporary is left
    EXPECT_EQ(dir.read("out.txt"), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    {
        output_file out(path);
        std::fputs("new\n", out.stream());
        out.commit();
    }
    EXPECT_EQ(dir.read("out.txt"), "new\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(OutputFile, FailuresNameTheFile) {
    temp_dir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string missing = (dir.path() / "absent" / "out.txt").string();
    EXPECT_EQ(stop_text([&] { output_file out(missing); }),
              "can't write the file " + missing + ": No such file or directory\n");
    const std::string directory = (dir.path() / "sub").string();
    EXPECT_EQ(stop_text([&] { output_file out(directory); }), "can't write the file " + directory + ": Is a directory\n");
}

}  // namespace
}  // namespace hapshare
