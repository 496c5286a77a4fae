/*
 * Unit tests for the plain model records: hex colour parsing and writing, the colour readers'
 * error texts, pixel counts per fixture body, colour-order channel layouts, how a layer read from
 * file picks its target, and default field values. Each test calls the free functions directly,
 * mostly through tables of inputs and expected results.
 */
#include "varnel/model/color.hpp"
#include "varnel/model/fixture.hpp"
#include "varnel/model/layer.hpp"
#include "varnel/model/project.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel::model {
namespace {

TEST(Color, ParsesHexText) {
    struct Case {
        std::string text;
        std::optional<Color> expected;
    };
    // A pair written '+f' reads as 0x0f, so those cases expect 15/255 in each channel.
    const float f = 15.0f / 255.0f;
    // The rules pinned are an optional single '#', then exactly six hex digits in either case. A
    // '+' may lead a pair but not follow one, and '-' is refused. Non-hex bytes or a space inside
    // fail.
    const Case cases[] = {
        {"#FF8000", Color{1.0f, 128.0f / 255.0f, 0.0f}},
        {"ff8000", Color{1.0f, 128.0f / 255.0f, 0.0f}},
        {"+f+f+f", Color{f, f, f}},
        {"#+f+f+f", Color{f, f, f}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#ff800", std::nullopt},
        {"ff80000", std::nullopt},
        {"##ff800", std::nullopt},
        {"#ff 800", std::nullopt},
        {"-f-f-f", std::nullopt},
        {"f+f+f+", std::nullopt},
        {"\xc3\xa9"
         "ff80",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_hex_color(c.text), c.expected) << c.text;
    }
}

TEST(Color, WritesClampedLowerCaseHex) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Channels clamp to 0..1 and NaN writes as 00. Scaling rounds, so 0.5 × 255 = 127.5 gives 80
    // hex, and 1.5 clamps to ff.
    EXPECT_EQ(write_color({0.5f, 1.5f, nan}), "#80ff00");
    EXPECT_EQ(write_color({-0.2f, 1.0f, 0.0f}), "#00ff00");
    EXPECT_EQ(write_color(*parse_hex_color("#0a0b0c")), "#0a0b0c");
    EXPECT_EQ(write_optional_color(std::nullopt), "transparent");
    EXPECT_EQ(write_optional_color(Color{1.0f, 0.0f, 0.0f}), "#ff0000");
}

TEST(Color, ReadersGiveTheirErrorTexts) {
    // 'transparent' matches in any case, but surrounding space isn't trimmed, as the next check
    // shows; read_color refuses it.
    for (std::string text : {"transparent", "Transparent", "TRANSPARENT"}) {
        auto read = read_optional_color(text);
        ASSERT_TRUE(read.ok()) << text;
        EXPECT_FALSE(read->has_value());
    }
    EXPECT_EQ(read_optional_color(" transparent").message(),
              "' transparent' is not a #rrggbb colour or transparent");
    EXPECT_EQ(read_color("transparent").message(), "'transparent' is not a #rrggbb colour");
    EXPECT_EQ(read_optional_color("#ff0000").value(), Color(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(read_color("00ff00").value(), Color(0.0f, 1.0f, 0.0f));
}

Fixture with_body(FixtureBody body) {
    Fixture fixture;
    fixture.body = std::move(body);
    return fixture;
}

TEST(Fixture, PixelCount) {
    DmxMode three_heads;
    three_heads.heads.resize(3);
    struct Case {
        FixtureBody body;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {PixelBody{StripShape{0, 1.0f}, ColorOrder::rgb}, 0},
        {PixelBody{RingShape{12, 1.0f}, ColorOrder::rgb}, 12},
        {PixelBody{MatrixShape{8, 4}, ColorOrder::rgb}, 32},
        {PixelBody{MatrixShape{70000, 70000}, ColorOrder::rgb}, 4294967295u},
        {DmxBody{}, 1},
        {DmxBody{three_heads}, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixel_count(with_body(c.body)), c.expected);
    }
}

TEST(ColorOrder, LayoutsAndWhite) {
    using C = ColorChannel;
    struct Case {
        ColorOrder order;
        std::vector<ColorChannel> layout;
    };
    const Case cases[] = {
        {ColorOrder::rgb, {C::red, C::green, C::blue}},
        {ColorOrder::rbg, {C::red, C::blue, C::green}},
        {ColorOrder::grb, {C::green, C::red, C::blue}},
        {ColorOrder::gbr, {C::green, C::blue, C::red}},
        {ColorOrder::brg, {C::blue, C::red, C::green}},
        {ColorOrder::bgr, {C::blue, C::green, C::red}},
        {ColorOrder::rgbw, {C::red, C::green, C::blue, C::white}},
        {ColorOrder::grbw, {C::green, C::red, C::blue, C::white}},
    };
    for (const auto& c : cases) {
        auto layout = channel_layout(c.order);
        EXPECT_EQ(std::vector<ColorChannel>(layout.begin(), layout.end()), c.layout);
        // For each order, channels_per_pixel matches the layout length, and only the four-channel
        // orders report white.
        EXPECT_EQ(channels_per_pixel(c.order), c.layout.size());
        EXPECT_EQ(has_white_channel(c.order), c.layout.size() == 4);
    }
}

TEST(Layer, FromFileChoosesTarget) {
    Id group{{1}};
    Target explicit_target{{TargetKind{"eyes"}}, PixelOrder::left_to_right};

    LayerFile plain;
    // With neither group nor target the default target is used; a group alone becomes a group
    // target in members order; an explicit target wins over the group.
    EXPECT_EQ(layer_from_file(plain).target, default_layer_target());

    LayerFile grouped;
    grouped.group = group;
    EXPECT_EQ(layer_from_file(grouped).target, (Target{{TargetGroup{group}}, PixelOrder::members}));

    LayerFile both = grouped;
    both.target = explicit_target;
    EXPECT_EQ(layer_from_file(both).target, explicit_target);
}

TEST(Records, Defaults) {
    Layer layer;
    EXPECT_TRUE(layer.enabled);
    EXPECT_EQ(layer.opacity, 1.0f);
    EXPECT_EQ(layer.target.items, std::vector<TargetItem>{TargetAll{}});
    EXPECT_EQ(MatrixShape{}.wiring, Wiring::zigzag);
    EXPECT_EQ(Timeline{}.priority, TimelinePriority::normal);
    EXPECT_TRUE(Trigger{}.enabled);
    CanvasSettings canvas;
    EXPECT_EQ(canvas.grid, 0.5f);
    EXPECT_EQ(canvas.pixel_size, 0.6f);
    EXPECT_TRUE(canvas.snap);
    EXPECT_EQ(Project{}.format_version, 1u);
}

}  // namespace
}  // namespace varnel::model
