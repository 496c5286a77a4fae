/*
 * Tests the two check functions: render_check and step_check. render_check takes a Check made by
 * pixel_check or channel_check and a LiveState built with the driver_rigs helpers. It writes the
 * check's channels into a Frame and returns an optional CheckStep with a label, universe and
 * address, plus the pixel's 1-based index and the patched pixel count in pixel mode. lit reads the
 * frame back as 1-based (channel, level) pairs. step_check moves a Check one place forward or
 * back, wrapping at either end.
 */
#include <gtest/gtest.h>

#include "driver_rigs.hpp"
#include "quillmark/check.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;

// The pixel is a 0-based index over the patched pixels: pixel 0 renders as CheckPixel{1, n}.
Check pixel_check(std::uint64_t pixel, CheckColor color = CheckColor::all, float level = 100) {
    Check check;
    check.mode = CheckMode::pixel;
    check.color = color;
    check.level = level;
    check.pixel = pixel;
    return check;
}

// The colour keeps its default here, because channel mode lights the one address it names.
Check channel_check(std::uint16_t universe, std::uint16_t address, float level = 100) {
    Check check;
    check.mode = CheckMode::channel;
    check.level = level;
    check.universe = universe;
    check.address = address;
    return check;
}

// The channels of universe 1 that are not zero, as (channel, level).
std::vector<std::pair<int, int>> lit(const Frame& frame, std::uint16_t universe = 1) {
    std::vector<std::pair<int, int>> out;
    auto it = frame.universes.find(universe);
    // A universe missing from the frame gives an empty list, which is how the tests see that no
    // universe was added.
    if (it == frame.universes.end()) {
        return out;
    }
    for (int c = 0; c < 512; ++c) {
        if (it->second[c] != 0) {
            // c + 1 makes the result 1-based, as DMX addresses are.
            out.emplace_back(c + 1, it->second[c]);
        }
    }
    return out;
}

using Lit = std::vector<std::pair<int, int>>;

// Levels run 0-100 and come out on 0-255 rounded: 50 gives 128 and 30 gives 77. The label names
// the fixture channel at the address. Address 5 on a strip at 1/1 is offset 4, which is pixel 4 /
// 3 + 1 = 2, channel 4 % 3 = green. An address no fixture covers still lights, as "Nothing
// patched", and level 0 lights nothing.
TEST(ChannelCheck, ByChannelLightsAndNames) {
    const LiveState live =
        live_with({at(strip(1, "Strip 1", 4), 1, 1), at(dimmer(2, "Dimmer 1"), 1, 20),
                   at(strip(3, "Strip 2", 2, model::ColorOrder::rgbw), 1, 13)});
    struct Case {
        std::uint16_t universe, address;
        float level;
        const char* label;
        Lit lit;
    };
    const Case cases[] = {
        {1, 5, 100, "Strip 1 pixel 2 green", {{5, 255}}},
        {1, 12, 50, "Strip 1 pixel 4 blue", {{12, 128}}},
        {1, 16, 100, "Strip 2 pixel 1 white", {{16, 255}}},
        {1, 20, 30, "Dimmer 1", {{20, 77}}},
        {1, 21, 100, "Nothing patched", {{21, 255}}},
        {1, 2, 0, "Strip 1 pixel 1 green", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Frame frame;
        const auto step = render_check(channel_check(c.universe, c.address, c.level), live, frame);
        // A channel-mode step carries no pixel.
        EXPECT_EQ(step, (CheckStep{c.label, c.universe, c.address, std::nullopt}));
        EXPECT_EQ(lit(frame), c.lit);
    }

    // A universe no fixture uses is added; an address outside 1-512 lights nothing.
    Frame frame;
    EXPECT_EQ(render_check(channel_check(7, 100), live, frame)->label, "Nothing patched");
    EXPECT_EQ(lit(frame, 7), (Lit{{100, 255}}));
    Frame none;
    // An out-of-range address still returns a step but adds no universe.
    EXPECT_TRUE(render_check(channel_check(7, 600), live, none));
    EXPECT_TRUE(none.universes.empty());
}

// The fixtures are listed out of patch order, and the unpatched "Loose" counts for nothing. White
// on an RGB pixel lights all three channels, but on RGBW only the W channel, for example 17 for
// Strip 2 pixel 2 at 14. The dimmer lights its one channel whatever the colour. Index 8 lands 8 -
// 6 = 2 pixels into Strip 3, which is pixel 3 at 2/7, with green at 8.
TEST(ChannelCheck, ByPixelInPatchOrder) {
    // Patch order: Strip 1 (1/1, 3 pixels), Strip 2 (1/10, rgbw, 2), Dimmer 1 (1/30), Strip 3
    // (2/1, 60), then Strip 4 (3/1, 5): patched k = 3 + 2 + 1 + 60 + 5 = 71.
    const LiveState live =
        live_with({at(strip(5, "Strip 3", 60), 2, 1), at(strip(1, "Strip 1", 3), 1, 1),
                   at(strip(2, "Strip 2", 2, model::ColorOrder::rgbw), 1, 10), strip(9, "Loose", 8),
                   at(dimmer(3, "Dimmer 1"), 1, 30),
                   at(strip(4, "Strip 4", 5, model::ColorOrder::grb), 3, 1)});
    struct Case {
        std::uint64_t pixel;
        CheckColor color;
        CheckStep step;
        std::uint16_t universe;
        Lit lit;
    };
    const Case cases[] = {
        {0,
         CheckColor::all,
         {"Strip 1 pixel 1", 1, 1, CheckPixel{1, 71}},
         1,
         {{1, 255}, {2, 255}, {3, 255}}},
        {1,
         CheckColor::white,
         {"Strip 1 pixel 2", 1, 4, CheckPixel{2, 71}},
         1,
         {{4, 255}, {5, 255}, {6, 255}}},
        {3,
         CheckColor::all,
         {"Strip 2 pixel 1", 1, 10, CheckPixel{4, 71}},
         1,
         {{10, 255}, {11, 255}, {12, 255}, {13, 255}}},
        {4, CheckColor::white, {"Strip 2 pixel 2", 1, 14, CheckPixel{5, 71}}, 1, {{17, 255}}},
        {4, CheckColor::red, {"Strip 2 pixel 2", 1, 14, CheckPixel{5, 71}}, 1, {{14, 255}}},
        {5, CheckColor::blue, {"Dimmer 1", 1, 30, CheckPixel{6, 71}}, 1, {{30, 255}}},
        {8, CheckColor::green, {"Strip 3 pixel 3", 2, 7, CheckPixel{9, 71}}, 2, {{8, 255}}},
        // GRB: the red channel is the pixel's second.
        {66, CheckColor::red, {"Strip 4 pixel 1", 3, 1, CheckPixel{67, 71}}, 3, {{2, 255}}},
        // Past the end: the last pixel.
        {500, CheckColor::blue, {"Strip 4 pixel 5", 3, 13, CheckPixel{71, 71}}, 3, {{15, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.label);
        Frame frame;
        // The whole step is compared, pixel index and total included.
        EXPECT_EQ(render_check(pixel_check(c.pixel, c.color), live, frame), c.step);
        EXPECT_EQ(lit(frame, c.universe), c.lit);
    }
}

// 170 pixels fill 1/1-1/510. Index 170 is pixel 171, which would need 511-513.
TEST(ChannelCheck, ByPixelAcrossAUniverseEndAndWithNothingToShow) {
    // 171 RGB pixels from 1/1: pixel 171 cannot straddle 1/511-1/513 and starts at 2/1.
    const LiveState live = live_with({at(strip(1, "Long", 171), 1, 1)});
    Frame frame;
    EXPECT_EQ(render_check(pixel_check(170), live, frame),
              (CheckStep{"Long pixel 171", 2, 1, CheckPixel{171, 171}}));
    EXPECT_EQ(lit(frame, 2), (Lit{{1, 255}, {2, 255}, {3, 255}}));

    // Nothing patched, or a patch that cannot be laid out: no step.
    for (const LiveState& dark :
         {live_with({strip(1, "Loose", 4)}), live_with({at(strip(1, "Bad", 4), 1, 0)})}) {
        Frame empty;
        // Either case returns no step and leaves the frame empty.
        EXPECT_FALSE(render_check(pixel_check(0), dark, empty));
        EXPECT_TRUE(lit(empty).empty());
    }
}

// Channel mode walks 63999 universes of 512 addresses and wraps both ways. An out-of-range
// position is first pulled into range: 0/0 becomes 1/1 and steps to 1/2, while 3/900 becomes 3/512
// and steps back to 3/511.
TEST(StepCheck, ChannelModeWrapsOverTheWholeAddressSpace) {
    struct Case {
        std::uint16_t universe, address;
        bool forward;
        std::uint16_t to_universe, to_address;
    };
    const Case cases[] = {
        {1, 1, false, 63999, 512}, {63999, 512, true, 1, 1}, {1, 512, true, 2, 1},
        {2, 1, false, 1, 512},     {0, 0, true, 1, 2},       {3, 900, false, 3, 511},
    };
    // An empty project is enough, since channel stepping uses no fixtures.
    const model::Project project;
    for (const Case& c : cases) {
        Check check = channel_check(c.universe, c.address);
        step_check(check, project, c.forward);
        EXPECT_EQ(check.universe, c.to_universe) << c.universe << "/" << c.address;
        EXPECT_EQ(check.address, c.to_address) << c.universe << "/" << c.address;
        EXPECT_EQ(check.mode, CheckMode::channel);
    }
}

TEST(StepCheck, PixelModeWrapsAndClampsPastTheEnd) {
    // The patched pixels number 100 + 20 = 120, indices 0-119, because "Loose" is unpatched.
    const model::Project project =
        live_with({at(strip(1, "A", 100), 1, 1), strip(2, "Loose", 5), at(strip(3, "B", 20), 2, 1)})
            .rig.project;
    struct Case {
        std::uint64_t pixel;
        bool forward;
        std::uint64_t to;
    };
    // An index past the end counts as the last one, 119. Forward from there wraps to 0, and back
    // gives 118.
    const Case cases[] = {{500, true, 0},  {500, false, 118}, {119, true, 0},
                          {0, false, 119}, {5, true, 6},      {5, false, 4}};
    for (const Case& c : cases) {
        Check check = pixel_check(c.pixel);
        step_check(check, project, c.forward);
        EXPECT_EQ(check.pixel, c.to) << c.pixel << (c.forward ? " forward" : " back");
    }
    Check check = pixel_check(7);
    // With no patched pixels the index goes to 0.
    step_check(check, model::Project{}, true);
    EXPECT_EQ(check.pixel, 0u);
}

}  // namespace
}  // namespace quillmark
