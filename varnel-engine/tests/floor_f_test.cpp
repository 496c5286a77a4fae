/*
 * Checks that floor_f returns exactly what std::floor does. Bit patterns are compared, so the sign
 * of zero and every bit of large results count.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "varnel/engine/numeric.hpp"

namespace varnel::engine {
namespace {

std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

TEST(FloorF, MatchesStdFloorBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases sit around 2^23 = 8388608, above which every float is a whole number. They also
    // include signed zeros, the smallest subnormals, the floats just below 1, 3 and 6, huge values
    // and infinities.
    const float cases[] = {0.0f,        -0.0f,      0.5f,        -0.5f,        1.0f,
                           -1.0f,       1.5f,       -1.5f,       2.9999998f,   -2.9999998f,
                           1e-45f,      -1e-45f,    0.99999994f, -0.99999994f, 8388607.5f,
                           -8388607.5f, 8388608.0f, -8388608.0f, 16777217.0f,  -1e30f,
                           1e30f,       inf,        -inf,        5.9999995f,   6.0f};
    for (float x : cases) {
        EXPECT_EQ(bits(floor_f(x)), bits(std::floor(x))) << x;
    }
    // NaN is checked separately, because a bit comparison would also demand identical NaN bits.
    EXPECT_TRUE(std::isnan(floor_f(nan)));
    // A sweep through the values the hue wheel and the chases meet.
    for (float x = -50.0f; x < 50.0f; x += 0.013f) {
        ASSERT_EQ(bits(floor_f(x)), bits(std::floor(x))) << x;
        ASSERT_EQ(bits(floor_f(6.0f * x)), bits(std::floor(6.0f * x))) << x;
    }
}

}  // namespace
}  // namespace varnel::engine
