/*
 * Tests build_output_plan and write_frame. The plan gives each patched fixture's pixels or DMX
 * heads a slot pointing into a byte buffer per universe and target. write_frame takes one colour
 * per slot in fixture order and turns it into channel bytes by colour order or DMX channel list.
 * Fixtures that can't be placed keep their slots as skips so later colours still line up, and bad
 * starts are reported in plan.errors.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "varnel/engine/output.hpp"

namespace varnel::engine {
namespace {

using namespace varnel::model;
using Bytes = std::vector<std::uint8_t>;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// An Id whose last byte is n, with the other bytes left at their default.
Id id_of(std::uint8_t n) {
    Id id;
    id.bytes[15] = n;
    return id;
}

// Universe 0 means the fixture gets no patch at all.
Fixture strip(std::uint8_t id, std::uint32_t count, ColorOrder order, std::uint16_t universe,
              std::uint16_t address) {
    Fixture f;
    f.id = id_of(id);
    f.body = PixelBody{StripShape{count, 1.0f}, order};
    if (universe != 0)
        f.patch = Patch{std::nullopt, universe, address};
    return f;
}

DmxChannel channel(DmxAttribute attribute, std::uint16_t head = 0, bool fine = false,
                   std::uint8_t default_value = 0) {
    DmxChannel c;
    c.attribute = attribute;
    c.head = head;
    c.fine = fine;
    c.default_value = default_value;
    return c;
}

Fixture dmx(std::uint8_t id, std::vector<DmxChannel> channels, std::size_t heads,
            std::uint16_t universe, std::uint16_t address) {
    Fixture f;
    f.id = id_of(id);
    DmxMode mode;
    mode.channels = std::move(channels);
    mode.heads.resize(heads);
    f.body = DmxBody{mode};
    f.patch = Patch{std::nullopt, universe, address};
    return f;
}

// Builds the plan, writes one frame and returns the bytes of the chosen buffer; at() throws if
// that buffer doesn't exist.
Bytes written(const Project& project, std::vector<Color> colors, std::size_t buffer = 0) {
    OutputPlan plan = build_output_plan(project);
    write_frame(plan, colors);
    return plan.buffers.at(buffer).bytes;
}

TEST(OutputPlan, BuffersGrowToTheHighestChannelUsed) {
    Project project;
    project.fixtures.push_back(strip(1, 10, ColorOrder::rgb, 1, 1));
    OutputPlan plan = build_output_plan(project);
    ASSERT_EQ(plan.buffers.size(), 1u);
    EXPECT_EQ(plan.buffers[0].universe, 1);
    EXPECT_TRUE(std::holds_alternative<MulticastTarget>(plan.buffers[0].target));
    // Ten RGB pixels from channel 1 fill 30 bytes, and with no controller the target is multicast.
    EXPECT_EQ(plan.buffers[0].bytes, Bytes(30, 0));
    ASSERT_EQ(plan.slots.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(std::get<PixelSlot>(plan.slots[i]).start_index, 3 * i);
    }
    project.fixtures.push_back(strip(2, 2, ColorOrder::rgbw, 1, 101));
    // Two RGBW pixels starting at channel 101 end at 100 + 2 * 4 = 108, so the buffer grows to
    // that size.
    EXPECT_EQ(build_output_plan(project).buffers[0].bytes.size(), 108u);
}

TEST(OutputPlan, PixelColourOrdersAndWhite) {
    struct Case {
        ColorOrder order;
        Color color;
        Bytes want;
    };
    const Color c3{1, 0.5f, 0.25f};
    // Bytes are the colour times 255, rounded: 0.5 gives 128 and 0.25 gives 64. For white orders,
    // white is the smallest clamped component, here 0.25, taken out of each channel: 0.75 gives
    // 191, 0.25 gives 64, 0 stays 0, and white is 64. Negative and NaN components clamp to 0
    // first, so white is 0 whenever any component is.
    const Case cases[] = {
        {ColorOrder::rgb, {1, 0.5f, 0}, {255, 128, 0}},
        {ColorOrder::bgr, {1, 0.5f, 0}, {0, 128, 255}},
        {ColorOrder::rgb, c3, {255, 128, 64}},
        {ColorOrder::rbg, c3, {255, 64, 128}},
        {ColorOrder::grb, c3, {128, 255, 64}},
        {ColorOrder::gbr, c3, {128, 64, 255}},
        {ColorOrder::brg, c3, {64, 255, 128}},
        {ColorOrder::bgr, c3, {64, 128, 255}},
        {ColorOrder::rgbw, c3, {191, 64, 0, 64}},
        {ColorOrder::grbw, c3, {64, 191, 0, 64}},
        {ColorOrder::rgbw, {-1, 0.5f, 0.5f}, {0, 128, 128, 0}},
        {ColorOrder::rgb, {-0.5f, 2, kNan}, {0, 255, 0}},
        {ColorOrder::rgbw, {kNan, kNan, kNan}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Project project;
        project.fixtures.push_back(strip(1, 1, c.order, 1, 1));
        EXPECT_EQ(written(project, {c.color}), c.want) << static_cast<int>(c.order);
    }
}

TEST(OutputPlan, DmxModes) {
    using A = DmxAttribute;
    struct Case {
        const char* what;
        std::vector<DmxChannel> channels;
        std::size_t heads;
        std::vector<Color> colors;
        Bytes want;
    };
    // Head 0 holds only intensity, and heads 1 and 2 hold a colour set each. The two colours go to
    // heads 1 and 2 in order, and the intensity comes out at 255.
    const std::vector<DmxChannel> two_heads{
        channel(A::intensity, 0), channel(A::red, 1),   channel(A::green, 1), channel(A::blue, 1),
        channel(A::red, 2),       channel(A::green, 2), channel(A::blue, 2)};
    // A lone intensity takes the brightest component, so 0.6 gives 153. A coarse channel is the
    // high byte of the 16-bit value: 0.998 gives 65404, whose high byte is 255, not the 254 of
    // byte rounding. A lone fine channel is the low byte: 0.6 gives 39321, whose low byte is 0x99.
    // In the colour set the shared 0.5 moves to white, leaving red at 0.5 and green and blue at 0.
    // Channels with other attributes keep default_value, and a lone white takes the brightest
    // component, 0.4 giving 102.
    const Case cases[] = {
        {"dimmer", {channel(A::intensity)}, 0, {{0.2f, 0.6f, 0.4f}}, {153}},
        {"dimmer coarse is the high byte", {channel(A::intensity)}, 0, {{0.998f, 0, 0}}, {255}},
        {"colour set with white",
         {channel(A::intensity), channel(A::red), channel(A::green), channel(A::blue),
          channel(A::white)},
         0,
         {{1, 0.5f, 0.5f}},
         {255, 128, 0, 0, 128}},
        {"16-bit pair",
         {channel(A::intensity), channel(A::intensity, 0, true)},
         0,
         {{0.5f, 0, 0}},
         {128, 0}},
        {"fine byte", {channel(A::intensity, 0, true)}, 0, {{0.6f, 0, 0}}, {0x99}},
        {"two heads", two_heads, 2, {{1, 0, 0.5f}, {0, 0.25f, 1}}, {255, 255, 0, 128, 0, 64, 255}},
        {"defaults stay",
         {channel(A::pan, 0, false, 77), channel(A::strobe, 0, false, 9), channel(A::intensity)},
         0,
         {{1, 1, 1}},
         {77, 9, 255}},
        {"white without colour set", {channel(A::white)}, 0, {{0.1f, 0.4f, -1}}, {102}},
    };
    for (const Case& c : cases) {
        Project project;
        project.fixtures.push_back(dmx(1, c.channels, c.heads, 1, 1));
        EXPECT_EQ(written(project, c.colors), c.want) << c.what;
    }
}

TEST(OutputPlan, UnplacedFixturesTakeSkipSlots) {
    Project project;
    project.fixtures.push_back(strip(1, 1, ColorOrder::rgb, 1, 1));
    project.fixtures.push_back(strip(2, 2, ColorOrder::rgb, 0, 0));    // unpatched
    project.fixtures.push_back(strip(3, 1, ColorOrder::rgb, 1, 600));  // invalid start
    project.fixtures.push_back(strip(4, 1, ColorOrder::rgb, 1, 4));
    OutputPlan plan = build_output_plan(project);
    // Start 600 lies past a 512-channel universe and is the only error, since being unpatched is
    // not one. Skips still use up colours: the three white colours go nowhere, and fixture 4 at
    // channel 4 gets the fifth colour, blue, in bytes 4 to 6.
    ASSERT_EQ(plan.slots.size(), 5u);
    EXPECT_TRUE(std::holds_alternative<SkipSlot>(plan.slots[1]));
    EXPECT_TRUE(std::holds_alternative<SkipSlot>(plan.slots[3]));
    ASSERT_EQ(plan.errors.size(), 1u);
    EXPECT_EQ(plan.errors[0].fixture, id_of(3));
    EXPECT_EQ(plan.errors[0].error, PatchError(InvalidStart{1, 600}));
    const std::vector<Color> colors{{1, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}};
    write_frame(plan, colors);
    EXPECT_EQ(plan.buffers[0].bytes, (Bytes{255, 0, 0, 0, 0, 255}));
}

TEST(OutputPlan, TargetsOrderMulticastFirstThenByAddress) {
    Project project;
    Controller far{id_of(10), "far", Ipv4Address{{10, 0, 0, 10}}};
    Controller near{id_of(11), "near", Ipv4Address{{10, 0, 0, 2}}};
    Controller silent{id_of(12), "no address", std::nullopt};
    project.controllers = {far, near, silent};
    auto to = [](Fixture f, std::uint8_t controller) {
        f.patch->controller = id_of(controller);
        return f;
    };
    project.fixtures.push_back(to(strip(1, 1, ColorOrder::rgb, 2, 1), 10));
    project.fixtures.push_back(to(strip(2, 1, ColorOrder::rgb, 1, 1), 11));
    project.fixtures.push_back(to(strip(3, 1, ColorOrder::rgb, 3, 1), 12));  // no address
    project.fixtures.push_back(to(strip(4, 1, ColorOrder::rgb, 2, 4), 99));  // unknown id
    project.fixtures.push_back(strip(5, 1, ColorOrder::rgb, 2, 1));
    // Buffers come multicast first, ordered by universe, then unicast, ordered by controller
    // address, so near comes before far. A controller with no address, or an id that matches no
    // controller, falls back to multicast. Fixtures 4 and 5 share the universe 2 multicast buffer,
    // which runs to channel 3 + 3 = 6.
    OutputPlan plan = build_output_plan(project);
    ASSERT_EQ(plan.buffers.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<MulticastTarget>(plan.buffers[0].target));
    EXPECT_EQ(plan.buffers[0].universe, 2);
    EXPECT_EQ(plan.buffers[0].bytes.size(), 6u);
    EXPECT_EQ(plan.buffers[1].universe, 3);
    EXPECT_EQ(plan.buffers[2].target, UniverseTarget(UnicastTarget{near.address.value()}));
    EXPECT_EQ(plan.buffers[3].target, UniverseTarget(UnicastTarget{far.address.value()}));
    // Slots keep fixture order while pointing into the sorted buffers.
    EXPECT_EQ(std::get<PixelSlot>(plan.slots[0]).buffer, 3u);
    EXPECT_EQ(std::get<PixelSlot>(plan.slots[1]).buffer, 2u);
    EXPECT_EQ(std::get<PixelSlot>(plan.slots[2]).buffer, 1u);
    EXPECT_EQ(std::get<PixelSlot>(plan.slots[3]).buffer, 0u);
    EXPECT_EQ(std::get<PixelSlot>(plan.slots[4]).buffer, 0u);
}

TEST(OutputPlan, ColourCountAndSlotCountMayDiffer) {
    Project project;
    project.fixtures.push_back(strip(1, 2, ColorOrder::rgb, 1, 1));
    // Missing colours leave their pixels at 0, and extra colours are ignored.
    EXPECT_EQ(written(project, {{1, 1, 1}}), (Bytes{255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(written(project, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), (Bytes{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(written(project, {}), Bytes(6, 0));
}

}  // namespace
}  // namespace varnel::engine
