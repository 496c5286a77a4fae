/*
 * Tests evaluate_modifiers, which gives one pixel's offset from its index, the pixel count and an
 * optional precomputed value. It also tests compute_spread_offsets, which turns positions into
 * such precomputed values for the linear and radial modes. Tables cover spreading, grouping,
 * wings, repeat and reverse, very large counts, NaN and infinity, and the fall back to spread when
 * a pixel has no precomputed value.
 */
#include "varnel/model/modifiers.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel::model {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// An empty optional, for pixels that get no offset, such as the spacing pixel after a buddy group.
const std::optional<float> unlit;

// Offsets of every pixel with no precomputed values.
std::vector<std::optional<float>> offsets(const Modifiers& m, std::uint64_t n) {
    std::vector<std::optional<float>> result;
    for (std::uint64_t i = 0; i < n; ++i) {
        result.push_back(evaluate_modifiers(m, i, n, std::nullopt));
    }
    return result;
}

void expect_offsets(const std::vector<std::optional<float>>& actual,
                    const std::vector<std::optional<float>>& expected, const std::string& what) {
    // ASSERT stops before indexing when the sizes differ; values are compared only where one is
    // expected, within a few float ulps.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].has_value(), expected[i].has_value()) << what << " pixel " << i;
        if (expected[i]) {
            EXPECT_FLOAT_EQ(*actual[i], *expected[i]) << what << " pixel " << i;
        }
    }
}

TEST(EvaluateModifiers, SpreadTables) {
    // Starts from default Modifiers and applies one change, so each case names only the fields it
    // sets.
    auto with = [](auto change) {
        Modifiers m;
        change(m);
        return m;
    };
    const float third = 1.0f / 3.0f;
    struct Case {
        std::string what;
        Modifiers modifiers;
        std::uint64_t n;
        std::vector<std::optional<float>> expected;
    };
    // With the defaults, pixel i of n gets i/n, so 4 pixels give 0, 0.25, 0.5 and 0.75.
    const Case cases[] = {
        {"default", Modifiers{}, 4, {0.0f, 0.25f, 0.5f, 0.75f}},
        {"reverse", with([](Modifiers& m) { m.reverse = true; }), 4, {0.75f, 0.5f, 0.25f, 0.0f}},
        {"buddy 0 as 1", with([](Modifiers& m) { m.buddy = 0; }), 4, {0.0f, 0.25f, 0.5f, 0.75f}},
        {"buddy 2 spacing 1",
         with([](Modifiers& m) {
             // Groups of three pixels, the third without an offset; 9 pixels make three groups
             // stepped by a third.
             m.buddy = 2;
             m.spacing = 1;
         }),
         9,
         {0.0f, 0.0f, unlit, third, third, unlit, 2 * third, 2 * third, unlit}},
        {"wings 2",
         with([](Modifiers& m) { m.wings = 2; }),
         8,
         {0.0f, 0.25f, 0.5f, 0.75f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {"wings 2 reverse",
         with([](Modifiers& m) {
             // With 8 pixels, each wing spans four and the second mirrors the first; reverse flips
             // both. With 7 pixels and 3 wings, the values rise over three pixels, fall over
             // three, and the seventh gets 0. With 9 wings on 3 pixels, all get 0.
             m.wings = 2;
             m.reverse = true;
         }),
         8,
         {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.25f, 0.5f, 0.75f}},
        {"wings 3 on 7",
         with([](Modifiers& m) { m.wings = 3; }),
         7,
         {0.0f, third, 2 * third, 2 * third, third, 0.0f, 0.0f}},
        {"wings 0 as 1", with([](Modifiers& m) { m.wings = 0; }), 4, {0.0f, 0.25f, 0.5f, 0.75f}},
        {"wings beyond groups", with([](Modifiers& m) { m.wings = 9; }), 3, {0.0f, 0.0f, 0.0f}},
        {"repeat 3",
         with([](Modifiers& m) { m.repeat = 3; }),
         8,
         {0.0f, third, 2 * third, 0.0f, third, 2 * third, 0.0f, third}},
        {"none",
         with([](Modifiers& m) {
             // Repeat 3 above restarts the ramp every three pixels. Mode none gives 0 everywhere,
             // even reversed.
             m.offset = OffsetMode::none;
             m.reverse = true;
         }),
         3,
         {0.0f, 0.0f, 0.0f}},
        {"linear without list spreads",
         with([](Modifiers& m) { m.offset = OffsetMode::linear; }),
         4,
         {0.0f, 0.25f, 0.5f, 0.75f}},
        {"no pixels counted", Modifiers{}, 1, {0.0f}},
    };
    for (const auto& c : cases) {
        expect_offsets(offsets(c.modifiers, c.n), c.expected, c.what);
    }
}

// n is the largest uint64, so a product of index and count would not fit in 64 bits. Pixel 2^63
// sits in group 2^62 of about 2^63 groups and must still give exactly 0.5.
TEST(EvaluateModifiers, HugePixelCountsDoNotWrap) {
    Modifiers m;
    m.spacing = 1;
    const std::uint64_t n = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(evaluate_modifiers(m, std::uint64_t{1} << 63, n, std::nullopt), 0.5f);
    m.wings = 2;
    EXPECT_EQ(evaluate_modifiers(m, std::uint64_t{1} << 62, n, std::nullopt), 0.5f);
}

// Expected values are integers scaled by 2^-24 and compared exactly. With buddy 2, pixels 1 and 2
// fall in groups 0 and 1 and get what pixels 0 and 1 got ungrouped, so the value follows the
// group, and reverse does not move it.
TEST(EvaluateModifiers, RandomPerGroup) {
    Modifiers m;
    m.offset = OffsetMode::random;
    EXPECT_EQ(evaluate_modifiers(m, 0, 4, std::nullopt), 14819496 * 0x1p-24f);
    EXPECT_EQ(evaluate_modifiers(m, 1, 4, std::nullopt), 9505325 * 0x1p-24f);
    m.buddy = 2;
    m.reverse = true;
    EXPECT_EQ(evaluate_modifiers(m, 1, 4, std::nullopt), 14819496 * 0x1p-24f);
    EXPECT_EQ(evaluate_modifiers(m, 2, 4, std::nullopt), 9505325 * 0x1p-24f);
}

// Linear and radial clamp a precomputed value to 0 through 0.9999, sending NaN and infinity to the
// top. Reverse turns 0.25 into 0.75. Wings 2 folds the range into a peak, so 0.25 and 0.75 both
// give 0.5. Wings 0 acts as 1.
TEST(EvaluateModifiers, PrecomputedFoldedIntoWings) {
    struct Case {
        OffsetMode mode;
        std::uint32_t wings;
        bool reverse;
        float precomputed;
        float expected;
    };
    const Case cases[] = {
        {OffsetMode::linear, 1, false, 0.3f, 0.3f},
        {OffsetMode::radial, 1, false, 1.0f, 0.9999f},
        {OffsetMode::linear, 1, false, 7.0f, 0.9999f},
        {OffsetMode::linear, 1, false, -2.0f, 0.0f},
        {OffsetMode::linear, 1, false, nan, 0.9999f},
        {OffsetMode::linear, 1, false, inf, 0.9999f},
        {OffsetMode::linear, 1, true, 0.25f, 0.75f},
        {OffsetMode::linear, 2, false, 0.25f, 0.5f},
        {OffsetMode::linear, 2, false, 0.75f, 0.5f},
        {OffsetMode::radial, 2, true, 0.75f, 0.5f},
        {OffsetMode::radial, 0, false, 0.4f, 0.4f},
    };
    for (const auto& c : cases) {
        Modifiers m;
        m.offset = c.mode;
        m.wings = c.wings;
        m.reverse = c.reverse;
        m.repeat = 5;  // never applies to precomputed offsets
        auto offset = evaluate_modifiers(m, 0, 1, c.precomputed);
        ASSERT_TRUE(offset.has_value());
        EXPECT_NEAR(*offset, c.expected, 1e-6) << c.precomputed << " wings " << c.wings;
    }
    // A precomputed value is ignored by the other modes.
    Modifiers spread;
    EXPECT_EQ(evaluate_modifiers(spread, 1, 2, 0.9f), 0.5f);
}

std::vector<Position> along_x(std::vector<float> xs) {
    std::vector<Position> positions;
    for (float x : xs) {
        positions.push_back({x, 0.0f, 0.0f});
    }
    return positions;
}

// An angle of 90 measures along y instead of x.
TEST(ComputeSpreadOffsets, Tables) {
    Modifiers linear;
    linear.offset = OffsetMode::linear;
    Modifiers up = linear;
    up.angle = 90.0f;
    Modifiers radial;
    radial.offset = OffsetMode::radial;
    struct Case {
        std::string what;
        Modifiers modifiers;
        std::vector<Position> positions;
        std::vector<float> expected;
    };
    // The expected offsets follow (v − low) / (high − low) × steps / (steps + 1), where steps
    // counts the gaps between sorted distinct values that are not too small. For 0..3 there are
    // three steps, so 3 maps to 0.75; −1, −1, 1 has one step, giving 0.5. Linear ignores z. The
    // radial points lie 0, 1, 1 and 0.5 from the origin, giving 0, 2/3, 2/3 and 1/3. A single
    // value or equal values give 0.
    const Case cases[] = {
        {"linear along x", linear, along_x({0, 1, 2, 3}), {0.0f, 0.25f, 0.5f, 0.75f}},
        {"linear along y",
         up,
         {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}},
         {0.0f, 0.25f, 0.5f, 0.75f}},
        {"linear shared values", linear, along_x({-1, -1, 1}), {0.0f, 0.0f, 0.5f}},
        {"linear ignores z", linear, {{0, 0, 5}, {1, 0, -5}}, {0.0f, 0.5f}},
        {"radial",
         radial,
         {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0.5f, 0}},
         {0.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f}},
        {"one position", linear, along_x({4}), {0.0f}},
        {"all equal", radial, along_x({2, 2, 2}), {0.0f, 0.0f, 0.0f}},
        {"close neighbours add no step", linear, along_x({0, 0.0005f, 1}), {0.0f, 0.00025f, 0.5f}},
        {"no positions", radial, {}, {}},
    };
    for (const auto& c : cases) {
        auto offsets = compute_spread_offsets(c.modifiers, c.positions);
        ASSERT_TRUE(offsets.has_value()) << c.what;
        ASSERT_EQ(offsets->size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(offsets->at(i), c.expected[i], 1e-6) << c.what << " " << i;
        }
    }
}

TEST(ComputeSpreadOffsets, OnlyForPositionModes) {
    // Only linear and radial produce a list; for these three modes, evaluate_modifiers works from
    // index and count.
    for (OffsetMode mode : {OffsetMode::none, OffsetMode::spread, OffsetMode::random}) {
        Modifiers m;
        m.offset = mode;
        EXPECT_FALSE(compute_spread_offsets(m, along_x({0, 1})).has_value());
    }
}

TEST(ComputeSpreadOffsets, NotANumberAndInfinity) {
    Modifiers linear;
    linear.offset = OffsetMode::linear;

    // A NaN is left out of the low and high ends and of the steps; its own offset stays NaN.
    auto with_nan = compute_spread_offsets(linear, along_x({0, nan, 2}));
    ASSERT_TRUE(with_nan.has_value());
    EXPECT_FLOAT_EQ(with_nan->at(0), 0.0f);
    EXPECT_TRUE(std::isnan(with_nan->at(1)));
    EXPECT_FLOAT_EQ(with_nan->at(2), 0.5f);

    auto all_nan = compute_spread_offsets(linear, along_x({nan, nan}));
    ASSERT_TRUE(all_nan.has_value());
    EXPECT_TRUE(std::isnan(all_nan->at(0)) && std::isnan(all_nan->at(1)));

    // An infinite range makes every step too small to count: finite values get 0.
    auto with_inf = compute_spread_offsets(linear, along_x({0, 1, inf}));
    ASSERT_TRUE(with_inf.has_value());
    EXPECT_EQ(with_inf->at(0), 0.0f);
    EXPECT_EQ(with_inf->at(1), 0.0f);
    // The infinite value comes out as inf / inf, which is NaN.
    EXPECT_TRUE(std::isnan(with_inf->at(2)));

    // What evaluate_modifiers makes of such a NaN entry.
    EXPECT_EQ(evaluate_modifiers(linear, 1, 3, with_nan->at(1)), 1.0f - 0.0001f);
}

// Two positions give 0 and 0.5. Pixels 2 and 3 have no entry, so they fall back to spread over 4
// and get 0.5 and 0.75.
TEST(ComputeSpreadOffsets, FeedsEvaluateWithSpreadFallbackPastTheList) {
    Modifiers radial;
    radial.offset = OffsetMode::radial;
    auto list = compute_spread_offsets(radial, along_x({0, 1}));
    ASSERT_TRUE(list.has_value() && list->size() == 2);
    std::vector<std::optional<float>> got;
    for (std::uint64_t i = 0; i < 4; ++i) {
        std::optional<float> pre;
        if (i < list->size()) {
            pre = list->at(i);
        }
        got.push_back(evaluate_modifiers(radial, i, 4, pre));
    }
    expect_offsets(got, {0.0f, 0.5f, 0.5f, 0.75f}, "radial then spread");
}

}  // namespace
}  // namespace varnel::model
