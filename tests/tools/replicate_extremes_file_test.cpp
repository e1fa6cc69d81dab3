// The file of a window's replicate extremes: the exact bytes of a small case,
// exact round trips of any doubles, and refusal of files cut short, too long,
// damaged or foreign.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/run_stop.h"
#include "scan/crc32.h"
#include "scan/replicate_extremes_file.h"
#include "test_support.h"

namespace hapshare::scan {
namespace {

using hapshare::testing::temp_dir;

// Shifting by 8 * k takes the lowest byte first, so the result does not depend on the byte order
// of the machine running the test. For 0.5, whose bits are 0x3FE0000000000000, this gives six zero
// bytes, then E0 and 3F.
std::string little_endian(double value) {
    std::string bytes;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFu));
    return bytes;
}

// The text of the run_stop that parsing `bytes` ends with.
std::string refusal(const std::string& bytes) {
    // Only a run_stop is caught, so another kind of exception escapes and fails the test. An
    // accepted file gives a text that equals none of the expected messages, and the comparison
    // then shows what happened.
    try {
        parse_replicate_extremes("w3.extremes", bytes);
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.status, 1);
        return stop.text;
    }
    return "(accepted)";
}

// Two replicates of two doubles make 32 bytes of values, and the byte counts 31, 32, 33 and 48 in
// the messages below follow from that. Changing a value here also changes the checksum 5688c915
// written out in the tests.
const window_extremes small{0.5, -0.25, {0.75, 0.125}, {-0.5, -1.0}};

TEST(ReplicateExtremesFile, SmallCaseBytesAndChecksum) {
    // CBF43926 is the well-known check value of this CRC for the nine digits.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    // The second argument is the checksum of the bytes that came before, so a checksum can be
    // taken in pieces. The forged file further down relies on this.
    EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
    // The crc32 is that of zlib and gzip over the four lines above it and the
    // values (Python: zlib.crc32(head + struct.pack('<4d', 0.75, 0.125, -0.5, -1.0))).
    const std::string expected = std::string(
                                     "hapshare replicate extremes 1\n"
                                     "window chr20 window 3\n"
                                     "replicates 2\n"
                                     "observed 0.5 -0.25\n"
                                     "crc32 5688c915\n") +
                                 little_endian(0.75) + little_endian(0.125) + little_endian(-0.5) +
                                 little_endian(-1.0);
    // The values lie as all maxima followed by all minima, not as one pair per replicate.
    EXPECT_EQ(replicate_extremes_bytes("chr20 window 3", small), expected);
    const stored_extremes back = parse_replicate_extremes("w3.extremes", expected);
    EXPECT_EQ(back.window, "chr20 window 3");
    EXPECT_EQ(back.extremes.observed_maximum, 0.5);
    EXPECT_EQ(back.extremes.observed_minimum, -0.25);
    EXPECT_EQ(back.extremes.maximum, small.maximum);
    EXPECT_EQ(back.extremes.minimum, small.minimum);
}

// Every double comes back with the same bits, written to disk and read again.
TEST(ReplicateExtremesFile, RoundTripsEveryDoubleExactly) {
    // The fixed seed repeats the same bit patterns on each run, so a failure can be reproduced.
    std::mt19937_64 gen(3);
    // Eleven values: both zeros, fractions with no exact binary form, the smallest normal and
    // subnormal numbers, the largest ones, and the double just below 1. The run with r = 11 uses
    // exactly these, r = 1 only the two zeros, and r = 1000 adds 989 random pairs.
    const std::vector<double> special = {0.0,      -0.0,     1.0 / 3,  -2.0 / 3, DBL_MIN, -DBL_MIN,
                                         DBL_TRUE_MIN, DBL_MAX, -DBL_MAX, 0.1,  1 - DBL_EPSILON / 2};
    for (const int r : {1, 11, 1000}) {
        window_extremes e;
        for (int k = 0; k < r; ++k) {
            double a = 0, b = 0;
            if (k < static_cast<int>(special.size())) {
                a = special[static_cast<std::size_t>(k)];
                b = -a;
            } else {
                // Random bits reach every sign and exponent, which a uniform draw would not. About
                // one pattern in 2048 is an infinity or a NaN and is drawn again, because the
                // writer refuses such values.
                do a = std::bit_cast<double>(gen()); while (!std::isfinite(a));
                b = std::uniform_real_distribution<double>(-1, 1)(gen);
            }
            e.maximum.push_back(a);
            e.minimum.push_back(b);
        }
        // The observed values stand as decimal text in the header, unlike the replicates. One
        // seventh and the smallest subnormal come back only if enough digits are written.
        e.observed_maximum = 1.0 / 7;
        e.observed_minimum = -DBL_TRUE_MIN;
        temp_dir dir;
        const std::string path = (dir.path() / "window.extremes").string();
        // The window's name has to survive too: once empty, otherwise with spaces, punctuation and
        // a character outside ASCII.
        const std::string name = r == 1 ? "" : "chromosome 20, window " + std::to_string(r) + ": rs1-rs9 \u00e9";
        write_replicate_extremes(path, name, e);
        const stored_extremes back = read_replicate_extremes(path);
        EXPECT_EQ(back.window, name);
        EXPECT_EQ(dir.read("window.extremes"), replicate_extremes_bytes(name, e));
        // The bits are compared because -0.0 == 0.0 holds, so comparing the doubles would miss a
        // lost sign.
        const auto bits = [](const std::vector<double>& v) {
            std::vector<std::uint64_t> out;
            for (const double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
            return out;
        };
        EXPECT_EQ(bits(back.extremes.maximum), bits(e.maximum)) << r;
        EXPECT_EQ(bits(back.extremes.minimum), bits(e.minimum)) << r;
        EXPECT_EQ(bits({back.extremes.observed_maximum, back.extremes.observed_minimum}),
                  bits({e.observed_maximum, e.observed_minimum}));
    }
}

TEST(ReplicateExtremesFile, RefusesFilesCutShortDamagedOrForeign) {
    const std::string good = replicate_extremes_bytes("chr20 window 3", small);
    // The values start here: 2 replicates times 2 values times 8 bytes from the end.
    const std::size_t body = good.size() - 32;
    std::string flipped_body = good, flipped_observed = good, more_replicates = good, bad_crc = good;
    // One bit changes in the second byte of the second maximum. The length stays right and the
    // value stays finite, so the checksum is what must catch it.
    flipped_body[body + 9] ^= 0x10;
    // The new text has the same length and still reads as two numbers, which shows that the
    // checksum covers the header as well.
    flipped_observed.replace(good.find("0.5 -0.25"), 9, "0.6 -0.25");
    more_replicates.replace(good.find("replicates 2"), 12, "replicates 3");
    bad_crc.replace(good.find("5688c915"), 8, "5688c916");
    const std::string damaged = ": the file is damaged\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "w3.extremes is not a replicate extremes file of this program: it begins with \"\", not \"hapshare "
             "replicate extremes 1\"\n"},
        {"No. of total haplotypes:\n 3\n",
         "w3.extremes is not a replicate extremes file of this program: it begins with \"No. of total "
         "haplotypes:\", not \"hapshare replicate extremes 1\"\n"},
        {"hapshare replicate extremes 2\nwindow w\n",
         "w3.extremes is not a replicate extremes file of this program: it begins with \"hapshare replicate "
         "extremes 2\", not \"hapshare replicate extremes 1\"\n"},
        {good.substr(0, 40), "w3.extremes line 2: expected the header line \"window ...\", found the end of the "
                             "file: the file was cut short\n"},
        {good.substr(0, good.find("crc32")),
         "w3.extremes line 5: expected the header line \"crc32 ...\", found the end of the file: the file was cut "
         "short\n"},
        {good.substr(0, good.size() - 1),
         "w3.extremes holds 31 bytes of replicate values where its 2 replicates need 32: the file was cut short\n"},
        {good + "x", "w3.extremes holds 33 bytes of replicate values where its 2 replicates need 32: the file has "
                     "bytes past its end\n"},
        {more_replicates,
         "w3.extremes holds 32 bytes of replicate values where its 3 replicates need 48: the file was cut short\n"},
        {bad_crc, "w3.extremes fails its checksum (crc32 5688c916 in its header, 5688c915 of its contents)" + damaged},
        {std::string(good).replace(good.find("replicates 2"), 12, "replicates 0"),
         "w3.extremes line 3: expected a replicate count of at least 1, found \"0\"\n"},
        {std::string(good).replace(good.find("observed"), 8, "observes"),
         "w3.extremes line 4: expected the header line \"observed ...\", found \"observes 0.5 -0.25\": the file "
         "is damaged\n"},
        {std::string(good).replace(good.find("0.5 -0.25"), 9, "0.5"),
         "w3.extremes line 4: expected the observed maximum and minimum, found \"0.5\"\n"},
    };
    for (const auto& [bytes, message] : cases) EXPECT_EQ(refusal(bytes), message);
    // The checksum computed from the altered contents is not written out here, so only the start
    // and the end of the message are compared.
    for (const std::string& bytes : {flipped_body, flipped_observed}) {
        const std::string text = refusal(bytes);
        EXPECT_EQ(text.rfind("w3.extremes fails its checksum (crc32 5688c915 in its header, ", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(" of its contents)" + damaged)) << text;
    }

    // A value that is not finite is refused even when its checksum holds.
    window_extremes with_nan = small;
    // The writer refuses the value itself, so the file for the reader's check has to be forged
    // from a good one.
    with_nan.maximum[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(replicate_extremes_bytes("w", with_nan), run_stop);
    std::string nan_file = good;
    // Offset 8 is the second maximum, which is why the message names replicate 2.
    nan_file.replace(body + 8, 8, little_endian(std::numeric_limits<double>::infinity()));
    const std::size_t crc_at = nan_file.find("5688c915");
    char crc_text[16];
    // The sum runs over the header up to its checksum line, whose "crc32 " takes the 6 characters
    // before crc_at, and continues over the values. Padding to eight digits keeps the replacement
    // the same length.
    std::snprintf(crc_text, sizeof crc_text, "%08x",
                  static_cast<unsigned>(crc32(nan_file.substr(body), crc32(nan_file.substr(0, crc_at - 6)))));
    nan_file.replace(crc_at, 8, crc_text);
    EXPECT_EQ(refusal(nan_file), "w3.extremes: replicate 2 holds a value that is not finite\n");
}

TEST(ReplicateExtremesFile, WritingFaults) {
    const std::vector<std::pair<window_extremes, std::string>> cases = {
        {window_extremes{0.5, -0.25, {}, {}}, "there are no replicates"},
        {window_extremes{0.5, -0.25, {0.1, 0.2}, {0.1}}, "2 maxima but 1 minima"},
        {window_extremes{INFINITY, -0.25, {0.1}, {0.1}}, "an observed value is not finite"},
    };
    // Each fault must be reported with the window's name in front, so that the message tells which
    // window of a scan it concerns.
    for (const auto& [e, message] : cases) {
        try {
            replicate_extremes_bytes("w 1", e);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const run_stop& stop) {
            EXPECT_EQ(stop.text, "replicate extremes of window \"w 1\": " + message + "\n");
        }
    }
    // The name takes one header line, so a line break in it would break the header apart.
    EXPECT_THROW(replicate_extremes_bytes("two\nlines", small), run_stop);
    temp_dir dir;
    // The directory "missing" is never created, so the same path serves for a failed write and
    // then a failed read.
    const std::string path = (dir.path() / "missing" / "w.extremes").string();
    try {
        write_replicate_extremes(path, "w", small);
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.text, "can't write the file " + path + ": No such file or directory\n");
    }
    try {
        read_replicate_extremes(path);
        ADD_FAILURE() << "read a missing file";
    } catch (const run_stop& stop) {
        EXPECT_EQ(stop.text, "can't read the replicate extremes file " + path + "\n");
    }
}

}  // namespace
}  // namespace hapshare::scan
