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
        // The text is in an unnamed file: nothing shows until it is staged,
        // and the name it then takes is known for what it is.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        out.finish();
        out.stage();
        int temporaries = 0;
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

// A name of 255 bytes, the most a directory entry holds, is written: its
// temporary name is shortened to fit and still known for its own.
TEST(OutputFile, TheLongestNameIsWritten) {
    temp_dir dir;
    const std::string name(255, 'n');
    {
        output_file out((dir.path() / name).string());
        std::fputs("text\n", out.stream());
        out.finish();
        out.stage();
        int temporaries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string entry_name = entry.path().filename().string();
            EXPECT_LE(entry_name.size(), 255u);
            temporaries += is_temporary_of(entry_name, name);
            EXPECT_FALSE(is_temporary_of(entry_name, std::string(254, 'n') + "m"));
        }
        EXPECT_EQ(temporaries, 1);
        out.place();
    }
    EXPECT_EQ(dir.read(name), "text\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_EQ(stop_text([&] { output_file out((dir.path() / std::string(256, 'n')).string()); }),
              "can't write the file " + (dir.path() / std::string(256, 'n')).string() + ": File name too long\n");
}

// Files committed as a group take their places together; a group that is not
// committed changes nothing and removes the directory it made.
TEST(OutputFile, AGroupCommitsAllOrNothing) {
    temp_dir dir;
    {
        output_group group((dir.path() / "new" / "run").string());
        std::fputs("a\n", group.add("a.txt"));
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "new" / "run"));
    }
    EXPECT_FALSE(dir.exists("new"));
    dir.write("b.txt", "old\n");
    std::filesystem::create_directory(dir.path() / "c.txt");
    EXPECT_EQ(stop_text([&] {
                  output_group group(dir.path().string());
                  std::fputs("a\n", group.add("a.txt"));
                  std::fputs("b\n", group.add("b.txt"));
                  group.add("c.txt");
              }),
              "can't write the file " + (dir.path() / "c.txt").string() + ": Is a directory\n");
    EXPECT_FALSE(dir.exists("a.txt"));
    EXPECT_EQ(dir.read("b.txt"), "old\n");
    write_files_together({{(dir.path() / "a.txt").string(), "a\n"}, {(dir.path() / "b.txt").string(), "b\n"}});
    EXPECT_EQ(dir.read("a.txt") + dir.read("b.txt"), "a\nb\n");
}

}  // namespace
}  // namespace hapshare
