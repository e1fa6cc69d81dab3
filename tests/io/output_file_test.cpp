#include "io/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "numeric/run_stop.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::stop_text;
using testing::temp_dir;


TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
    temp_dir dir;
    const std::string path = (dir.path() / "out.txt").string();
    dir.write("out.txt", "old\n");
    {
        output_file out(path);
        std::fputs("new\n", out.stream());
        EXPECT_EQ(dir.read("out.txt"), "old\n");  // not yet
        int temporaries = 0;  // the temporary file is known for what it is
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            temporaries += is_temporary_of(name, "out.txt");
            EXPECT_FALSE(is_temporary_of(name, "out.tx"));
        }
        EXPECT_EQ(temporaries, 1);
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
