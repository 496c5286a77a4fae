/*
 * Checks the palette functions against worked colours: clamped and cyclic interpolation between
 * palette colours, the six-sector hue wheel, and two-dimensional value noise. The checks cover
 * empty, one-colour, out-of-range, huge and NaN positions, and lattice and off-lattice noise
 * points. Colours are compared channel by channel with expect_color, and noise is compared to
 * reference values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "varnel/engine/palette.hpp"

namespace varnel::engine {
namespace {

constexpr Color kRed{1, 0, 0};
constexpr Color kGreen{0, 1, 0};
constexpr Color kBlue{0, 0, 1};
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Each channel may differ by up to 1e-5, and `what` names the failing case in the test output.
void expect_color(const Color& got, const Color& want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
}

TEST(Palette, ClampedInterpolation) {
    const std::vector<Color> rgb{kRed, kGreen, kBlue};
    // An empty palette gives black, and a one-colour palette gives that colour at any position.
    expect_color(sample_palette({}, 0.5f), {0, 0, 0}, "empty");
    expect_color(sample_palette(std::vector<Color>{kBlue}, 0.9f), kBlue, "one");
    // Three colours put stops at 0, 0.5 and 1. So 0.25 is halfway from red to green, giving (0.5,
    // 0.5, 0), and 0.75 is halfway from green to blue.
    expect_color(sample_palette(rgb, 0.25f), {0.5f, 0.5f, 0}, "quarter");
    expect_color(sample_palette(rgb, 0.75f), {0, 0.5f, 0.5f}, "three quarters");
    expect_color(sample_palette(rgb, 1.0f), kBlue, "end");
    // Positions past either end clamp to the end colour, and 1e30 clamps like 7. NaN gives the
    // first colour.
    expect_color(sample_palette(rgb, 7.0f), kBlue, "past the end");
    expect_color(sample_palette(rgb, -3.0f), kRed, "before the start");
    expect_color(sample_palette(rgb, kNan), kRed, "NaN");
    expect_color(sample_palette(rgb, 1e30f), kBlue, "huge");
}

TEST(Palette, CyclicInterpolationWrapsIntoTheFirstColour) {
    const std::vector<Color> two{kRed, kBlue};
    // With two colours the stops sit at 0 and 0.5, and the segment after blue leads back to red.
    // So 0.25 and 0.75 both give the red-blue midpoint (0.5, 0, 0.5).
    expect_color(sample_palette_cyclic(two, 0.25f), {0.5f, 0, 0.5f}, "first half");
    expect_color(sample_palette_cyclic(two, 0.5f), kBlue, "second colour");
    expect_color(sample_palette_cyclic(two, 0.75f), {0.5f, 0, 0.5f}, "blends back");
    // -0.5 wraps to 0.5, giving blue. 1e30 has no fractional part, so it lands on position 0 and
    // gives red.
    expect_color(sample_palette_cyclic(two, -0.5f), kBlue, "negative wraps");
    expect_color(sample_palette_cyclic(two, 1e30f), kRed, "huge");
    // An empty cyclic palette falls back to the hue wheel, which is red at 0.
    expect_color(sample_palette_cyclic({}, 0.0f), kRed, "empty gives the hue wheel");
}

TEST(Palette, HueWheelSectors) {
    struct Case {
        float x;
        Color want;
    };
    // Each sixth of the wheel ramps one channel. So 1/12, the middle of the red-to-yellow sixth,
    // gives (1, 0.5, 0). -0.25 wraps to 0.75, giving (0.5, 0, 1).
    const Case cases[] = {
        {0.0f, {1, 0, 0}},         {1.0f / 12, {1, 0.5f, 0}},  {3.0f / 12, {0.5f, 1, 0}},
        {5.0f / 12, {0, 1, 0.5f}}, {0.5f, {0, 1, 1}},          {7.0f / 12, {0, 0.5f, 1}},
        {9.0f / 12, {0.5f, 0, 1}}, {11.0f / 12, {1, 0, 0.5f}}, {-0.25f, {0.5f, 0, 1}},
    };
    for (const Case& c : cases)
        expect_color(hue_wheel(c.x), c.want, "hue");
    // For NaN only red and blue are pinned, to 1 and 0. Green is not checked.
    const Color nan = hue_wheel(kNan);
    EXPECT_EQ(nan.r, 1.0f);
    EXPECT_EQ(nan.b, 0.0f);
}

TEST(Noise, ValuesAtLatticeAndBetween) {
    // Reference values worked through the lattice hash independently.
    struct Case {
        float x, y, want;
    };
    // The noise must match these to within 1e-6.
    const Case cases[] = {
        {0.0f, 0.0f, 0.16035295f},
        {0.5f, 0.5f, 0.41300291f},
        {-1.25f, 3.75f, 0.51256257f},
        {10.3f, -2.6f, 0.22520381f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(value_noise(c.x, c.y), c.want, 1e-6f);
}

TEST(Noise, NonFiniteInputsStayDefined) {
    // A NaN or infinite coordinate has no place within its cell, so the noise is NaN.
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {kNan, inf, -inf}) {
        EXPECT_TRUE(std::isnan(value_noise(v, 0.5f))) << v;
        EXPECT_TRUE(std::isnan(value_noise(0.5f, v))) << v;
    }
    // Huge finite coordinates saturate to the outermost lattice cell: any two beyond the 64-bit
    // range give the same value, within 0-1.
    for (float v : {1e30f, -1e30f}) {
        // 1e30 times 1e8 is still a finite float, and both values lie past the 64-bit integer
        // range.
        for (const auto& [x, y, x2, y2] :
             {std::array{v, 0.5f, v * 1e8f, 0.5f}, std::array{0.5f, v, 0.5f, v * 1e8f}}) {
            const float got = value_noise(x, y);
            EXPECT_GE(got, 0.0f) << x << ", " << y;
            EXPECT_LE(got, 1.0f) << x << ", " << y;
            EXPECT_EQ(got, value_noise(x2, y2)) << x << ", " << y;
        }
    }
    // ... and the two ends are different cells.
    EXPECT_NE(value_noise(1e30f, 0.5f), value_noise(-1e30f, 0.5f));
    EXPECT_NE(value_noise(0.5f, 1e30f), value_noise(0.5f, -1e30f));
}

}  // namespace
}  // namespace varnel::engine
