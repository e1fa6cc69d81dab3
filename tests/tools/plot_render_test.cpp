// The charts render: rsvg-convert (Debian's librsvg2-bin) turns each SVG into
// a PNG of the SVG's size that holds far more than a blank page of that size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "plot/plot_command.h"
#include "plot_fixture.h"
#include "scan_fixture.h"

namespace hapshare::plot {
namespace {

using hapshare::testing::read_file;
using hapshare::testing::temp_dir;

// The defaults are what a file too short to be a PNG yields: no signature and a size of 0 by 0,
// which fails the checks in expect_rendered without a special case.
struct png_facts {
    bool signature = false;
    std::uint32_t width = 0, height = 0;
    std::size_t bytes = 0;
};

png_facts read_png(const std::filesystem::path& path) {
    const std::string data = read_file(path);
    png_facts facts;
    facts.bytes = data.size();
    // The fields read below end at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // type, then width and height with 4 each.
    if (data.size() < 24) return facts;
    facts.signature = data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && data.compare(12, 4, "IHDR") == 0;
    auto big_endian = [&](std::size_t at) {
        std::uint32_t value = 0;
        // PNG stores the high byte first: 00 00 03 20 gives 3 * 256 + 32 = 800. Without the cast a
        // byte from 0x80 up could be negative where char is signed, and would set all the higher
        // bits.
        for (std::size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(data[at + k]);
        return value;
    };
    facts.width = big_endian(16);
    facts.height = big_endian(20);
    return facts;
}

// Success is judged by the exit status alone, since the converter's messages are dropped. The
// quotes keep a path with blanks in one argument.
bool render(const std::filesystem::path& svg, const std::filesystem::path& png) {
    const std::string command = "rsvg-convert -o '" + png.string() + "' '" + svg.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// The width and height attributes of the document's <svg> element.
std::pair<std::uint32_t, std::uint32_t> svg_size(const std::string& svg) {
    // The blank at the start of each key keeps " width=" from matching inside "stroke-width=".
    // std::stod stops at the closing quote, and the cast drops a fraction.
    const std::size_t element = svg.find("<svg ");
    const auto number_after = [&](const std::string& key) {
        return static_cast<std::uint32_t>(std::stod(svg.substr(svg.find(key, element) + key.size())));
    };
    return {number_after(" width=\""), number_after(" height=\"")};
}

// Renders each chart of `dir` and checks that the image has the SVG's size
// and holds far more than a blank page of that size.
void expect_rendered(const temp_dir& dir, const std::vector<std::string>& charts) {
    // A missing converter is a failure, not a skip. ASSERT leaves only this function, which must
    // return void for it.
    ASSERT_EQ(std::system("command -v rsvg-convert >/dev/null 2>&1"), 0)
        << "rsvg-convert is missing (scripts/setup.sh installs librsvg2-bin)";
    for (const std::string& chart : charts) {
        SCOPED_TRACE(chart);
        const std::string svg = dir.read(chart);
        const auto [width, height] = svg_size(svg);
        // The yardstick has the chart's own size, because even an empty page takes more bytes as
        // it grows.
        dir.write("blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                                   "\" height=\"" + std::to_string(height) +
                                   "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/></svg>\n");
        // chart.png is reused for each chart, so a failed conversion must stop here, or the image
        // of the chart before could be measured.
        ASSERT_TRUE(render(dir.path() / chart, dir.path() / "chart.png"));
        ASSERT_TRUE(render(dir.path() / "blank.svg", dir.path() / "blank.png"));
        const png_facts image = read_png(dir.path() / "chart.png"), blank = read_png(dir.path() / "blank.png");
        EXPECT_TRUE(image.signature);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_GT(image.bytes, 5 * blank.bytes);
    }
}

// Run without a results table, so this covers the p-value chart that derives the other tail as 1 -
// p.
TEST(PlotRendering, BothChartsRenderToNonTrivialImages) {
    temp_dir dir;
    testing::write_fixture(dir);
    std::ostringstream out, err;
    ASSERT_EQ(run_plot_command({dir.path().string()}, out, err), 0) << err.str();
    expect_rendered(dir, {"results.pvalues.svg", "results.haplotypes.svg"});
}

// --scan takes a directory with the two tables and puts both charts into it under fixed names.
TEST(PlotRendering, ScanChartsRenderToNonTrivialImages) {
    temp_dir dir;
    dir.write("markers.tsv", scan::testing::example_markers_text);
    dir.write("windows.tsv", scan::testing::example_windows_text);
    std::ostringstream out, err;
    ASSERT_EQ(run_plot_command({"--scan", dir.path().string()}, out, err), 0) << err.str();
    expect_rendered(dir, {"scan.svg", "scan.qq.svg"});
}

}  // namespace
}  // namespace hapshare::plot
