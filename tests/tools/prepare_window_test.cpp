// The entry point a scan calls: one reading of the input, then run
// directories for any set of its markers. Each window's files are what
// hapshare-prepare writes when its --markers list names the window's markers,
// and every window has the same families in the same order, even where a
// family is untyped throughout the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prepare/prepare_input.h"
#include "prepare/run_markers.h"
#include "prepare/writers.h"
#include "test_support.h"
#include "tools/prepare_filesets.h"
#include "tools/prepare_support.h"

namespace hapshare::prepare {
namespace {

using hapshare::testing::in_directory;
using hapshare::testing::temp_dir;

TEST(PrepareWindow, EveryWindowEqualsAPrepareRunOverItsMarkers) {
    testing::generated_fileset data = testing::generate_fileset(3, 20, 14, 12);
    // The first family untyped at markers 4 to 7: it stays in the window.
    for (std::size_t p = 0; p < data.persons.size(); ++p)
        if (data.persons[p].fid == "1")
            for (int j = 4; j <= 7; ++j) data.genotypes[p][j] = {-1, -1};
    temp_dir dir;
    auto how = testing::random_spelling(data, 17);
    testing::write_plink_binary(dir, "all", data, how);

    prepare_options o;
    o.kind = input_kind::plink_binary;
    o.prefix = "all";
    prepare_input in;
    in_directory(dir.path(), [&] { in = read_prepare_input(o); });
    const std::vector<int> order = written_marker_order(in.source.genotypes, [&] {
        std::vector<int> all;
        for (std::size_t j = 0; j < in.source.genotypes.markers.size(); ++j) all.push_back(static_cast<int>(j));
        return all;
    }());

    std::size_t windows_with_errors = 0;
    for (const auto& [first, size] : {std::pair{0, 5}, std::pair{4, 4}, std::pair{3, 7}, std::pair{10, 4},
                                      std::pair{0, 14}, std::pair{13, 1}}) {
        std::vector<int> window(order.begin() + first, order.begin() + first + size);
        std::string list;
        for (int j : window) list += in.source.genotypes.markers[j].id + "\n";
        const std::string name = "window" + std::to_string(first) + "-" + std::to_string(size);
        dir.write(name + ".txt", list);
        const auto r = testing::run_prepare_in(dir.path(), {"--bfile", "all", "--markers", name + ".txt", "--out", name});
        ASSERT_EQ(r.status, 0) << r.out;
        windows_with_errors += r.out.find("Mendelian error") != std::string::npos;

        const run_markers markers = choose_run_markers(in, window);
        for (const run_file& file : run_directory_files(o, in, markers))
            EXPECT_EQ(file.text, dir.read(name + "/" + file.name)) << name << " " << file.name;
    }
    EXPECT_GT(windows_with_errors, 2u);
}

}  // namespace
}  // namespace hapshare::prepare
