// `cmake --install` puts every program in PREFIX/bin and the bundled data and
// the scan workflow in PREFIX/share/hapshare. Installed, every program says the project's version,
// and the generator reads the installed panel, not the source tree's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/version.h"
#include "test_support.h"

namespace hapshare {
namespace {

using testing::run_program;
using testing::temp_dir;

TEST(InstalledPrograms, EveryProgramIsInstalledAndSaysTheVersion) {
    temp_dir dir;
    const std::string prefix = (dir.path() / "prefix").string();
    const std::string install = "cmake --install '" HAPSHARE_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    for (const std::string name : {"hapshare", "hapshare-prepare", "hapshare-scan", "hapshare-plot",
                                   "hapshare-simulate", "hapshare-reference", "hapshare-validate-summary"}) {
        const auto r = run_program(dir.path(), prefix + "/bin/" + name, {"--version"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, name + " " + program_version + "\n");
    }

    const auto simulated = run_program(dir.path(), prefix + "/bin/hapshare-simulate", {"--out", "sim", "--seed", "3"});
    ASSERT_EQ(simulated.status, 0) << simulated.out;
    EXPECT_TRUE(dir.exists("sim/plink.ped"));
    const auto scanned = run_program(dir.path(), prefix + "/bin/hapshare-scan",
                                     {"--file", "sim/plink", "--window", "6", "--step", "3", "--out", "scan"});
    ASSERT_EQ(scanned.status, 0) << scanned.out;
    EXPECT_TRUE(dir.exists("scan/scan.svg"));
    // The workflow, with its configuration where its Snakefile looks for it.
    EXPECT_TRUE(dir.exists("prefix/share/hapshare/workflow/Snakefile"));
    EXPECT_TRUE(dir.exists("prefix/share/hapshare/workflow/profiles/slurm/config.yaml"));
    EXPECT_TRUE(dir.exists("prefix/share/hapshare/config/config.yaml"));
    dir.write("prefix/share/hapshare/panel_chr20.txt", "");  // the installed copy is the one read
    const auto broken = run_program(dir.path(), prefix + "/bin/hapshare-simulate", {"--out", "sim2"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find(prefix + "/share/hapshare/panel_chr20.txt"), std::string::npos) << broken.out;
}

}  // namespace
}  // namespace hapshare
