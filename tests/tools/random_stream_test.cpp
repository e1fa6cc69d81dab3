// The generator's random numbers: its own log and normal deviates, and the
// engine the standard defines to the bit.
#include "simulate/random_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hapshare::simulate {
namespace {

TEST(RandomStream, PortableLogAgreesWithTheLibrary) {
    std::vector<double> xs = {
        0x1.0p-1074, 1e-300, 1e-10, 0.1,   0x1.6a09e667f3bcdp-1,   0x1.6a09e667f3bccp-1, 0.5, 1, 1 + 0x1.0p-52,
        2,           3,      1e10,  1e300, 0x1.fffffffffffffp+1023};
    random_stream r = make_stream(9, stream_kind::trait);
    for (int i = 0; i < 10000; ++i) xs.push_back(uniform01(r) + 0x1.0p-60);
    for (const double x : xs) {
        const double exact = std::log(x);
        EXPECT_LE(std::fabs(portable_log(x) - exact), 4 * std::fabs(exact) * 0x1.0p-53 + 0x1.0p-1074) << x;
    }
    EXPECT_EQ(portable_log(1), 0.0);
}

TEST(RandomStream, NormalDeviatesHaveTheRightShape) {
    random_stream r = make_stream(1, stream_kind::trait);
    const int n = 200000;
    double sum = 0, squares = 0;
    int beyond = 0;
    for (int i = 0; i < n; ++i) {
        const double z = normal_deviate(r);
        sum += z;
        squares += z * z;
        beyond += std::fabs(z) > 1.959964;
    }
    EXPECT_NEAR(sum / n, 0, 0.01);
    EXPECT_NEAR(squares / n, 1, 0.015);
    EXPECT_NEAR(static_cast<double>(beyond) / n, 0.05, 0.003);
}

TEST(RandomStream, EngineIsTheStandardOneAndDrawsStayInRange) {
    // The standard fixes the 10000th output of a default-seeded engine.
    std::mt19937_64 standard;
    standard.discard(9999);
    EXPECT_EQ(standard(), 9981545732273789042ull);
    // Streams of one seed differ, and indices stay in range.
    random_stream a = make_stream(5, stream_kind::pedigree), b = make_stream(5, stream_kind::missing);
    EXPECT_NE(a.engine(), b.engine());
    for (int i = 0; i < 1000; ++i) {
        const int k = uniform_index(a, 3);
        EXPECT_TRUE(k >= 0 && k < 3);
        const double u = uniform01(a);
        EXPECT_TRUE(u >= 0 && u < 1);
    }
}

}  // namespace
}  // namespace hapshare::simulate
