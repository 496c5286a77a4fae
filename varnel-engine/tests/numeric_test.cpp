/*
 * Tests how the numeric helpers treat NaN, infinities and out-of-range floats: saturating
 * conversions, fract, NaN-aware clamping, DMX byte and word rounding, and the SplitMix64 output
 * and constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "varnel/engine/numeric.hpp"

namespace varnel::engine {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

TEST(Numeric, SaturatingConversionsOfEdgeValues) {
    struct Case {
        float x;
        std::uint64_t index;
        std::int64_t signed_index;
        std::uint8_t byte;
    };
    // Conversions truncate toward zero, so 2.9 gives 2 and -1.5 gives -1 signed but 0 unsigned.
    // NaN gives 0, values past either end saturate, and sat_byte caps at 255.
    const Case cases[] = {
        {kNan, 0, 0, 0},
        {kInf, kU64Max, kI64Max, 255},
        {-kInf, 0, kI64Min, 0},
        {1e30f, kU64Max, kI64Max, 255},
        {-1e30f, 0, kI64Min, 0},
        {-0.5f, 0, 0, 0},
        {-1.5f, 0, -1, 0},
        {2.9f, 2, 2, 2},
        {300.0f, 300, 300, 255},
        {18446744073709551616.0f, kU64Max, kI64Max, 255},
        {-9223372036854775808.0f, 0, kI64Min, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sat_index(c.x), c.index) << c.x;
        EXPECT_EQ(sat_index_signed(c.x), c.signed_index) << c.x;
        EXPECT_EQ(sat_byte(c.x), c.byte) << c.x;
    }
}

TEST(Numeric, FractTakesRemainderIntoZeroToOne) {
    // fract is x - floor(x), so -0.25 gives 0.75. Floats as large as 1e30 are whole numbers and
    // give 0.
    EXPECT_EQ(fract(-0.25f), 0.75f);
    EXPECT_EQ(fract(2.5f), 0.5f);
    EXPECT_EQ(fract(-3.0f), 0.0f);
    EXPECT_EQ(fract(1e30f), 0.0f);
    EXPECT_EQ(fract(-1e30f), 0.0f);
    EXPECT_TRUE(std::isnan(fract(kNan)));
    EXPECT_TRUE(std::isnan(fract(kInf)));
    EXPECT_TRUE(std::isnan(fract(-kInf)));
}

TEST(Numeric, ClampSendsNanToTheLowEnd) {
    // NaN goes to the low bound, and in max_f and min_f a NaN argument loses to the other one.
    EXPECT_EQ(clamp_f(kNan, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_f(kInf, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_f(-kInf, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(clamp_f(1e30f, 0.01f, 1.0f), 1.0f);
    EXPECT_EQ(clamp_f(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(max_f(kNan, 0.05f), 0.05f);
    EXPECT_EQ(min_f(0.3f, kNan), 0.3f);
}

TEST(Numeric, DmxBytesRoundHalvesAwayFromZero) {
    struct Case {
        float value;
        std::uint8_t byte;
        std::uint16_t word;
    };
    // The value is clamped to 0..1, scaled by 255 or 65535 and rounded half away from zero. 0.5
    // gives 127.5, which rounds to 128, and 32767.5, which rounds to 32768. 0.998 gives 254.49,
    // which rounds to 254, and 65403.9, which rounds to 65404.
    const Case cases[] = {
        {0.5f, 128, 32768}, {0.25f, 64, 16384},  {0.998f, 254, 65404}, {1.0f, 255, 65535},
        {-0.2f, 0, 0},      {1.5f, 255, 65535},  {kNan, 0, 0},         {kInf, 255, 65535},
        {-kInf, 0, 0},      {1e30f, 255, 65535}, {-1e30f, 0, 0},       {0.6f, 153, 39321},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_dmx_byte(c.value), c.byte) << c.value;
        EXPECT_EQ(to_dmx_word(c.value), c.word) << c.value;
    }
}

TEST(Numeric, SplitMixMatchesTheReferenceSequence) {
    // The first output of SplitMix64 seeded with 0.
    EXPECT_EQ(splitmix64(kGolden), 0xe220a8397b1dcdafULL);
    // The numerator is the top 24 bits of the output above, so unit24 falls in 0..1 in steps of
    // 1/16777216.
    EXPECT_EQ(unit24(kGolden), 14819496.0f / 16777216.0f);
    EXPECT_EQ(kKey1, 0x6a09e667f3bcc909ULL);
}

}  // namespace
}  // namespace varnel::engine
