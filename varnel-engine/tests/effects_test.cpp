/*
 * Checks the renderers made by make_renderer against expected colours. Each Case pairs an effect
 * and a sample context with the wanted RGBA. run compares sample_rgba within 1e-5 and checks
 * sample_rgb's red against the premultiplied value. The groups cover palette effects, chases and
 * wipes, single-colour bands over an optional background, hashed effects, fire, and non-finite
 * inputs. For non-finite inputs, run_same lets a NaN expectation match only a NaN, and the last
 * test checks ranges rather than exact values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "varnel/engine/effects.hpp"

namespace varnel::engine {
namespace {

using namespace varnel::model;

// Unit-range RGB colours shared by the cases.
constexpr Color kRed{1, 0, 0};
constexpr Color kGreen{0, 1, 0};
constexpr Color kBlue{0, 0, 1};
constexpr Color kWhite{1, 1, 1};
constexpr Color kBlack{0, 0, 0};
// Used as times, offsets, positions and effect parameters in the non-finite tests.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets raw and shaped time to the same t, so no case here tells the two apart. index defaults to
// pixel 0, and normalised defaults to a default-constructed position.
SampleContext at(float offset, float t, std::uint64_t index = 0, Position normalised = {}) {
    SampleContext c;
    c.index = index;
    c.offset = offset;
    c.shaped_time = t;
    c.normalised = normalised;
    c.raw_time = t;
    return c;
}

// what names the case in failure messages.
struct Case {
    const char* what;
    EffectSpec effect;
    SampleContext context;
    Rgba want;
};

// Every renderer is built with an empty second argument to make_renderer.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const auto renderer = make_renderer(c.effect, {});
        const Rgba got = renderer->sample_rgba(c.context);
        EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.what;
        EXPECT_NEAR(got.g, c.want.g, 1e-5f) << c.what;
        EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.what;
        EXPECT_NEAR(got.a, c.want.a, 1e-5f) << c.what;
        // Only red is checked premultiplied, so want.r × want.a must match sample_rgb's red; with
        // alpha 0 that red must be 0.
        const Color rgb = renderer->sample_rgb(c.context);
        EXPECT_NEAR(rgb.r, c.want.r * c.want.a, 1e-5f) << c.what << " (premultiplied)";
    }
}

// Fully opaque version of a colour, for effects with no transparency.
Rgba opaque(Color c) {
    return {c.r, c.g, c.b, 1.0f};
}

TEST(Effects, SolidRainbowAndPalettes) {
    // Used by the gradient cases. 0.25 along red-to-blue expects the even mix (0.5, 0, 0.5), and
    // offset 1 at time 0.25 expects the same mix.
    const std::vector<Color> red_blue{kRed, kBlue};
    // Used by the radial, sweep, plasma and spiral cases.
    const std::vector<Color> red_green{kRed, kGreen};
    // The rainbow cases pin the hue wheel. Offset 0.5 expects cyan at time 0 and red at time 0.5,
    // half a wheel apart, and offset 1/6 expects yellow. A zero second parameter expects grey at
    // 0.5 from the third. Doubling the first parameter makes offset 0.25 match offset 0.5. Empty
    // palettes expect black for a gradient, red for radial and cyan for sweep. The three spiral
    // cases share one position and move from a 0.75 to a 0.25 red share as the second parameter
    // goes 0.4, 2.4, 2.5.
    run({
        {"solid", SolidEffect{{0.2f, 0.4f, 0.6f}}, at(0.3f, 9), {0.2f, 0.4f, 0.6f, 1}},
        {"rainbow red", RainbowEffect{1, 1, 1}, at(0.5f, 0.5f), opaque(kRed)},
        {"rainbow yellow", RainbowEffect{1, 1, 1}, at(1.0f / 6, 0), opaque({1, 1, 0})},
        {"rainbow cyan", RainbowEffect{1, 1, 1}, at(0.5f, 0), opaque({0, 1, 1})},
        {"rainbow wraps", RainbowEffect{1, 1, 1}, at(0, 0.25f), opaque({0.5f, 0, 1})},
        {"rainbow grey", RainbowEffect{1, 0, 0.5f}, at(0.3f, 0), opaque({0.5f, 0.5f, 0.5f})},
        {"rainbow bright", RainbowEffect{1, 1, 2}, at(0, 0), opaque(kRed)},
        {"rainbow scale", RainbowEffect{2, 1, 1}, at(0.25f, 0), opaque({0, 1, 1})},
        {"gradient", GradientEffect{red_blue}, at(0.25f, 0), opaque({0.5f, 0, 0.5f})},
        {"gradient back", GradientEffect{red_blue}, at(1.0f, 0.25f), opaque({0.5f, 0, 0.5f})},
        {"gradient one", GradientEffect{{kGreen}}, at(0.7f, 0), opaque(kGreen)},
        {"gradient none", GradientEffect{}, at(0.7f, 0), opaque(kBlack)},
        {"radial", RadialEffect{red_green, 1}, at(0, 0.25f, 0, {0.6f, 0.8f, 5}),
         opaque({0.5f, 0.5f, 0})},
        {"radial none", RadialEffect{{}, 1}, at(0, 0), opaque(kRed)},
        {"sweep", SweepEffect{red_green, 90, 1}, at(0, 0, 0, {0.9f, 0.5f, 0}),
         opaque({0.5f, 0.5f, 0})},
        {"sweep none", SweepEffect{{}, 0, 1}, at(0, 0, 0, {0, 0, 0}), opaque({0, 1, 1})},
        {"plasma on offsets", PlasmaEffect{red_green, 1}, at(0.5f, 0), opaque(kGreen)},
        {"plasma", PlasmaEffect{red_green, 1}, at(0.75f, 0), opaque({0.4727518f, 0.5272482f, 0})},
        {"spiral one arm", SpiralEffect{red_green, 0.4f, 0}, at(0, 0, 0, {1, 1, 0}),
         opaque({0.75f, 0.25f, 0})},
        {"spiral two arms", SpiralEffect{red_green, 2.4f, 0}, at(0, 0, 0, {1, 1, 0}),
         opaque({0.5f, 0.5f, 0})},
        {"spiral three arms", SpiralEffect{red_green, 2.5f, 0}, at(0, 0, 0, {1, 1, 0}),
         opaque({0.25f, 0.75f, 0})},
        {"spiral twist", SpiralEffect{red_green, 1, 0.5f}, at(0, 0, 0, {1, 0, 0}), opaque(kGreen)},
    });
}

TEST(Effects, ChaseAndWipe) {
    // Lights one position in four.
    const std::vector<Color> white_first{kWhite, kBlack, kBlack, kBlack};
    // A four-colour palette whose last colour, white, blends back into the first, red.
    const std::vector<Color> four{kRed, kGreen, kBlue, kWhite};
    // Used by the wipe cases.
    const std::vector<Color> red_green{kRed, kGreen};
    // white_first expects white at time 0.1 and black at time 0.3 or offset 0.1. With four colours
    // and fade 0.5, time 0.3125 expects pure green and 0.4375 the halfway green-blue mix. With
    // fade 1, time 0.875 expects halfway from white to red. At time 0.5 the wipe expects green at
    // offset 0.25 and red at 0.75, while times 1.5 and −0.5 expect red at 0.25. A single colour
    // expects black at time 0.5 and white at 1.5.
    run({
        {"chase lit", ChaseEffect{white_first, 0}, at(0, 0.1f), opaque(kWhite)},
        {"chase dark", ChaseEffect{white_first, 0}, at(0, 0.3f), opaque(kBlack)},
        {"chase wraps", ChaseEffect{white_first, 0}, at(0.1f, 0), opaque(kBlack)},
        {"chase fade", ChaseEffect{four, 0.5f}, at(0, 0.4375f), opaque({0, 0.5f, 0.5f})},
        {"chase fade start", ChaseEffect{four, 0.5f}, at(0, 0.3125f), opaque(kGreen)},
        {"chase last to first", ChaseEffect{four, 1}, at(0, 0.875f), opaque({1, 0.5f, 0.5f})},
        {"chase one", ChaseEffect{{kBlue}, 0.5f}, at(0, 0.7f), opaque(kBlue)},
        {"chase none", ChaseEffect{{}, 0}, at(0, 0.7f), opaque(kBlack)},
        {"wipe behind edge", WipeEffect{red_green, 0}, at(0.25f, 0.5f), opaque(kGreen)},
        {"wipe ahead of edge", WipeEffect{red_green, 0}, at(0.75f, 0.5f), opaque(kRed)},
        {"wipe odd unit", WipeEffect{red_green, 0}, at(0.25f, 1.5f), opaque(kRed)},
        {"wipe negative", WipeEffect{red_green, 0}, at(0.25f, -0.5f), opaque(kRed)},
        {"wipe soft", WipeEffect{red_green, 0.5f}, at(0.5f, 0.5f), opaque({0.5f, 0.5f, 0})},
        {"wipe one even", WipeEffect{{kWhite}, 0}, at(0.25f, 0.5f), opaque(kBlack)},
        {"wipe one odd", WipeEffect{{kWhite}, 0}, at(0.25f, 1.5f), opaque(kWhite)},
        {"wipe none", WipeEffect{{}, 0}, at(0.25f, 1.5f), opaque(kBlack)},
    });
}

TEST(Effects, BandsOverBackground) {
    using W = WaveShape;
    // A black background gives an opaque result; none leaves the unlit part transparent.
    const std::optional<Color> black = kBlack;
    const std::optional<Color> none;
    // At offset 0.1 with width 0.5, triangle, sine and square expect 0.6, about 0.655 and 1 over
    // black. Without a background, that strength moves to alpha, as in the 0.6 alpha of 'wave
    // wraps'. Offset 0.1 at time 0 and offset 0 at time 0.1 expect the same strength. A comet
    // expects full red at its head and 0.25 at time 0.25 behind it. An amount of 0 expects the
    // background, or transparent red when there is none.
    run({
        {"wave triangle", WaveEffect{kRed, black, 0.5f, W::triangle}, at(0.1f, 0), {0.6f, 0, 0, 1}},
        {"wave sine", WaveEffect{kRed, black, 0.5f, W::sine}, at(0.1f, 0), {0.6545085f, 0, 0, 1}},
        {"wave square", WaveEffect{kRed, black, 0.5f, W::square}, at(0.1f, 0), {1, 0, 0, 1}},
        {"wave wraps", WaveEffect{kRed, none, 0.5f, W::triangle}, at(0, 0.1f), {1, 0, 0, 0.6f}},
        {"wave outside", WaveEffect{kRed, none, 0.5f, W::square}, at(0.3f, 0), {1, 0, 0, 0}},
        {"wave zero width on",
         WaveEffect{kRed, none, 0, W::triangle},
         at(0.5f, 0.5f),
         {1, 0, 0, 1}},
        {"wave zero width off", WaveEffect{kRed, none, 0, W::square}, at(0.001f, 0), {1, 0, 0, 0}},
        {"wave wide", WaveEffect{kRed, black, 5, W::triangle}, at(0.25f, 0), {0.5f, 0, 0, 1}},
        {"comet head", CometEffect{kRed, black, 0.5f}, at(0.3f, 0.3f), {1, 0, 0, 1}},
        {"comet tail", CometEffect{kRed, black, 0.5f}, at(0, 0.25f), {0.25f, 0, 0, 1}},
        {"comet ahead", CometEffect{kRed, black, 0.5f}, at(0, 0.6f), {0, 0, 0, 1}},
        {"comet zero length", CometEffect{kRed, none, 0}, at(0, 0.005f), {1, 0, 0, 0.25f}},
        {"pulse triangle", PulseEffect{kWhite, none, W::triangle}, at(0, 0.25f), {1, 1, 1, 0.5f}},
        {"pulse sine", PulseEffect{kWhite, none, W::sine}, at(0, 0.25f), {1, 1, 1, 0.5f}},
        {"pulse square", PulseEffect{kWhite, none, W::square}, at(0, 0.25f), {1, 1, 1, 1}},
        {"pulse square off", PulseEffect{kWhite, black, W::square}, at(0, 0.75f), {0, 0, 0, 1}},
        {"strobe on", StrobeEffect{kGreen, kBlue, 0.3f}, at(0, 0.2f), opaque(kGreen)},
        {"strobe off", StrobeEffect{kGreen, kBlue, 0.3f}, at(0, 0.5f), opaque(kBlue)},
        {"scanner",
         ScannerEffect{kRed, black, 0.5f, W::triangle},
         at(0.35f, 0.25f),
         {0.6f, 0, 0, 1}},
        {"scanner no wrap",
         ScannerEffect{kRed, black, 0.5f, W::triangle},
         at(0.9f, 0.05f),
         {0, 0, 0, 1}},
        {"amount 0 over background", StrobeEffect{kRed, kBlue, 0}, at(0, 0), opaque(kBlue)},
        {"amount 0 without", StrobeEffect{kRed, none, 0}, at(0, 0), {1, 0, 0, 0}},
    });
}

TEST(Effects, HashedEffects) {
    // Phases and chances worked through the hash by hand: pixel 0 at time 0 has twinkle phase
    // 0.2858208 and chance 0.2085679, and sparkle phase 0.9926072 and chance 0.8998966.
    const std::optional<Color> none;
    // Used by the random colour cases.
    const std::vector<Color> four{kRed, kGreen, kBlue, kWhite};
    // The twinkle amounts 0.3 and 0.2 bracket the pixel-0 chance above, so one expects lit and the
    // other dark. 'random hues' builds its red from that same number: 2 − 6 × 0.20856786 ≈ 0.749.
    // A flicker amount of 0 expects the colour unchanged. A random fade of 1 at time 1.5 expects
    // (0.5, 0.5, 1), the even blend of blue and white.
    run({
        {"twinkle lit", TwinkleEffect{kWhite, none, 0.3f}, at(0, 0), {1, 1, 1, 0.78204006f}},
        {"twinkle dark", TwinkleEffect{kWhite, none, 0.2f}, at(0, 0), {1, 1, 1, 0}},
        {"twinkle pixel 5", TwinkleEffect{kWhite, none, 1}, at(0, 2.7f, 5), {1, 1, 1, 0.98965633f}},
        {"twinkle never", TwinkleEffect{kWhite, none, 0}, at(0, 2.7f, 5), {1, 1, 1, 0}},
        {"sparkle pixel 1",
         SparkleEffect{kWhite, none, 1},
         at(0, 0.3f, 1),
         {1, 1, 1, 0.0092875903f}},
        {"sparkle pixel 5",
         SparkleEffect{kWhite, kBlack, 1},
         at(0, 2.7f, 5),
         {0.0016866376f, 0.0016866376f, 0.0016866376f, 1}},
        {"sparkle unlikely", SparkleEffect{kWhite, none, 0.8f}, at(0, 0), {1, 1, 1, 0}},
        {"flicker still", FlickerEffect{kWhite, 1}, at(0, 0),
         opaque({0.7084577f, 0.7084577f, 0.7084577f})},
        {"flicker moving", FlickerEffect{{1, 0.5f, 0}, 1}, at(0.25f, 0.1f),
         opaque({0.45861405f, 0.22930703f, 0})},
        {"flicker none", FlickerEffect{kWhite, 0}, at(0.25f, 0.1f), opaque(kWhite)},
        {"random pick", RandomColorEffect{four, 0}, at(0, 0), opaque(kRed)},
        {"random other slot", RandomColorEffect{four, 0}, at(0.25f, 1.5f), opaque(kBlue)},
        {"random fade", RandomColorEffect{four, 1}, at(0.25f, 1.5f), opaque({0.5f, 0.5f, 1})},
        {"random negative", RandomColorEffect{four, 0}, at(0.5f, -0.5f), opaque(kBlue)},
        {"random hues", RandomColorEffect{{}, 0}, at(0, 0), opaque({2 - 6 * 0.20856786f, 1, 0})},
    });
}

TEST(Effects, Fire) {
    // With second parameter 0.5 at time 3, offset 0.5 expects black without a palette, and offset
    // 0.7 expects the first listed colour. A second parameter of 0 also expects that first colour.
    run({
        // Noise 0.1603529 and 0.8302376 at the origin give heat 0.8842939.
        {"fire default", FireEffect{{}, 1}, at(0, 0), opaque({1, 0.882025f, 0.4245576f})},
        {"fire top", FireEffect{{}, 0.5f}, at(0.5f, 3), opaque(kBlack)},
        {"fire top list", FireEffect{{kRed, kBlue}, 0.5f}, at(0.7f, 3), opaque(kRed)},
        {"fire tiny height", FireEffect{{kRed, kBlue}, 0}, at(0.05f, 3), opaque(kRed)},
    });
}

// Equal channel by channel, a NaN matching only a NaN.
void expect_same(const Rgba& got, const Rgba& want, const std::string& what) {
    // Copied into arrays so the four channels share one loop.
    const float g[] = {got.r, got.g, got.b, got.a};
    const float w[] = {want.r, want.g, want.b, want.a};
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(w[i]))
            EXPECT_TRUE(std::isnan(g[i])) << what << " channel " << i << ": " << g[i];
        else
            EXPECT_NEAR(g[i], w[i], 1e-5f) << what << " channel " << i;
    }
}

// Like run, but without the premultiplied check and with NaN-aware comparison.
void run_same(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        expect_same(make_renderer(c.effect, {})->sample_rgba(c.context), c.want, c.what);
}

// NaN and infinite times, offsets and parameters pass through the arithmetic: a NaN phase picks the
// first slot and the first colour, clamped amounts become 0, and what is left NaN reaches the
// DMX byte writer, which makes it 0.
TEST(Effects, NonFiniteInputsGiveDefinedSamples) {
    // Expected when the colour turns NaN but the effect stays opaque.
    const Rgba nan_rgb{kNan, kNan, kNan, 1};
    const Rgba hue_nan{1, kNan, 0, 1};  // the hue wheel at NaN
    // Transparent white: the effect treats the pixel as unlit.
    const Rgba unlit_white{1, 1, 1, 0};
    // Pixel 3 with a NaN time; its offset and position stay finite.
    const SampleContext nan_time = at(0.5f, kNan, 3, {0.1f, 0.2f, 0.3f});
    // The same pixel with an infinite offset and a finite time.
    const SampleContext inf_offset = at(kInf, 0.5f, 3, {0.1f, 0.2f, 0.3f});
    // Wipe expects black at time 1e30 and red at −1e30. For twinkle the background decides: none
    // expects transparent white, while black expects NaN colour at full alpha.
    run_same({
        {"rainbow NaN time", RainbowEffect{1, 1, 1}, nan_time, hue_nan},
        {"rainbow infinite offset", RainbowEffect{1, 1, 1}, inf_offset, hue_nan},
        {"chase NaN time", ChaseEffect{{kRed, kGreen}, 0.5f}, nan_time, opaque(kRed)},
        {"chase infinite offset", ChaseEffect{{kRed, kGreen}, 0.5f}, inf_offset, opaque(kRed)},
        {"wipe NaN time", WipeEffect{{kRed}, 0.5f}, nan_time, opaque(kRed)},
        {"wipe huge time, odd last slot", WipeEffect{{kRed}, 0.5f}, at(0.5f, 1e30f),
         opaque(kBlack)},
        {"wipe huge negative time, even first slot", WipeEffect{{kRed}, 0.5f}, at(0.5f, -1e30f),
         opaque(kRed)},
        {"twinkle NaN time", TwinkleEffect{kWhite, std::nullopt, 0.5f}, nan_time, unlit_white},
        {"twinkle NaN time over a background", TwinkleEffect{kWhite, kBlack, 1}, nan_time, nan_rgb},
        {"sparkle NaN time", SparkleEffect{kWhite, std::nullopt, 0.5f}, nan_time, unlit_white},
        {"flicker NaN time", FlickerEffect{kWhite, 1}, nan_time, nan_rgb},
        {"fire NaN time", FireEffect{{}, 1}, nan_time, opaque(kBlack)},
        {"plasma NaN time", PlasmaEffect{{}, 1}, nan_time, hue_nan},
        {"spiral infinite twist, NaN arms", SpiralEffect{{}, kNan, kInf},
         at(0.5f, 0.5f, 3, {0.1f, 0.2f, 0}), hue_nan},
        {"wave NaN time and width", WaveEffect{kWhite, std::nullopt, kNan, WaveShape::sine},
         nan_time, unlit_white},
    });

    // A NaN time lies in slot 0, after its fade.
    const auto random = make_renderer(RandomColorEffect{{}, 0.5f}, {});
    // Compared against the same renderer at time 0.75 rather than fixed numbers, so the check does
    // not depend on the hashed colour.
    expect_same(random->sample_rgba(nan_time),
                random->sample_rgba(at(0.5f, 0.75f, 3, {0.1f, 0.2f, 0.3f})),
                "random_color NaN time");
}

// Whatever the inputs, alpha stays within 0-1 (the layer multiplies by it) and each colour
// channel stays within the colours' range or is NaN. Random colour is the one exception for
// its colours: before the earliest time slot its fade runs past its ends, which the byte writer
// clamps.
TEST(Effects, NonFiniteInputsStayWithinTheColours) {
    // colours_bounded false skips the colour check for that effect and leaves only the alpha
    // check.
    struct Kind {
        EffectSpec effect;
        bool colours_bounded = true;
    };
    const std::vector<Kind> kinds{
        {RainbowEffect{1, 1, 1}},
        {ChaseEffect{{kRed, kGreen}, 0.5f}},
        {WipeEffect{{kRed}, 0.5f}},
        {TwinkleEffect{kWhite, std::nullopt, 0.5f}},
        {SparkleEffect{kWhite, std::nullopt, 0.5f}},
        {FlickerEffect{kWhite, 1}},
        {RandomColorEffect{{}, 0.5f}, false},
        {FireEffect{{}, 1}},
        {PlasmaEffect{{}, 1}},
        {SpiralEffect{{}, kNan, kInf}},
        {WaveEffect{kWhite, std::nullopt, kNan, WaveShape::sine}},
    };
    // NaN fails both comparisons, so a NaN alpha fails the test; colours allow NaN separately.
    const auto in_unit = [](float c) { return c >= 0.0f && c <= 1.0f; };
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const auto renderer = make_renderer(kinds[k].effect, {});
        // Each effect is sampled at 5 values in 2 contexts, 10 samples in all.
        for (float v : {kNan, kInf, -kInf, 1e30f, -1e30f}) {
            // The first context puts the value in the offset and in all three position
            // coordinates. The second puts it in the time, with the largest pixel index.
            const SampleContext contexts[] = {at(v, 0.5f, 3, {v, v, v}),
                                              at(0.5f, v, ~std::uint64_t{0}, {0.1f, 0.2f, 0.3f})};
            for (const SampleContext& context : contexts) {
                const Rgba s = renderer->sample_rgba(context);
                // Names the effect by its position in kinds.
                const std::string what = "effect " + std::to_string(k) + ", offset " +
                                         std::to_string(context.offset) + ", time " +
                                         std::to_string(context.shaped_time);
                EXPECT_TRUE(in_unit(s.a)) << what << ": alpha " << s.a;
                if (!kinds[k].colours_bounded)
                    continue;
                for (float c : {s.r, s.g, s.b})
                    EXPECT_TRUE(std::isnan(c) || in_unit(c)) << what << ": " << c;
            }
        }
    }
}

}  // namespace
}  // namespace varnel::engine
