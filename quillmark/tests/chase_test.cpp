#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "chase/chase_map.hpp"
#include "chase/render_cache.hpp"
#include "chase_oracle.hpp"
#include "driver_rigs.hpp"
#include "quillmark/chase.hpp"
#include "quillmark/rig_store.hpp"
#include "varnel/engine/effects.hpp"
#include "varnel/engine/layer.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;
using Bytes = std::vector<std::uint8_t>;

// Project order: an RGB strip at 1/1, a dimmer at 1/29, an RGBW strip at 1/13, a GRB strip at
// 1/30, four pixels each. Patch order: RGB (k 0-3), RGBW (k 4-7), dimmer (k 8), GRB (k 9-12).
LiveState small_rig() {
    return live_with({at(strip(1, "Strip 1", 4), 1, 1), at(dimmer(2, "Dimmer 1"), 1, 29),
                      at(strip(3, "Strip 2", 4, model::ColorOrder::rgbw), 1, 13),
                      at(strip(4, "Strip 3", 4, model::ColorOrder::grb), 1, 30)});
}

Bytes first_channels(const Frame& frame, std::uint16_t universe, std::size_t n) {
    const UniverseBytes& bytes = frame.universes.at(universe);
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

Frame frame_at(LiveState live, Source source, double phase) {
    live.test.source = source;
    live.test.chase_phase = phase;
    return render_frame(live, 0.0)->frame;
}

TEST(ChaseFrames, SmallRigAtGivenPhases) {
    struct Case {
        ChaseKind kind;
        double phase;
        Bytes channels;  // 1/1 to 1/41
    };
    // clang-format off
    const Case cases[] = {
        // White: every fourth pixel of patch order (k 0, 4, 8, 12).
        {ChaseKind::white, 0.0, {255,255,255, 0,0,0, 0,0,0, 0,0,0,
                                 0,0,0,255, 0,0,0,0, 0,0,0,0, 0,0,0,0,
                                 255,
                                 0,0,0, 0,0,0, 0,0,0, 255,255,255}},
        // A quarter unit later the pattern has moved one pixel on (k 1, 5, 9).
        {ChaseKind::white, 0.25, {0,0,0, 255,255,255, 0,0,0, 0,0,0,
                                  0,0,0,0, 0,0,0,255, 0,0,0,0, 0,0,0,0,
                                  0,
                                  255,255,255, 0,0,0, 0,0,0, 0,0,0}},
        // Red, white, blue, green along patch order; the dimmer (k 8) is on red: dark.
        {ChaseKind::rgbw, 0.0, {255,0,0, 255,255,255, 0,0,255, 0,255,0,
                                255,0,0,0, 0,0,0,255, 0,0,255,0, 0,255,0,0,
                                0,
                                255,255,255, 0,0,255, 255,0,0, 0,255,0}},
        // Three quarters on the dimmer's step is white: full.
        {ChaseKind::rgbw, 0.75, {255,255,255, 0,0,255, 0,255,0, 255,0,0,
                                 0,0,0,255, 0,0,255,0, 0,255,0,0, 255,0,0,0,
                                 255,
                                 0,0,255, 255,0,0, 0,255,0, 255,255,255}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " at " << c.phase);
        const Frame frame = frame_at(small_rig(), SourceChase{c.kind}, c.phase);
        ASSERT_EQ(frame.universes.size(), 1u);
        EXPECT_EQ(first_channels(frame, 1, 41), c.channels);
        const UniverseBytes& bytes = frame.universes.at(1);
        EXPECT_TRUE(std::all_of(bytes.begin() + 41, bytes.end(), [](auto b) { return b == 0; }));
    }
}

TEST(ChaseFrames, RainbowSpreadsOneTurnOverThePatchedPixels) {
    // A 3-pixel strip and a dimmer: four patched pixels with hues 0, 1/4, 1/2 and 3/4 at phase
    // 0; phase 1.25 is a quarter turn on. The dimmer follows the brightness: always full.
    struct Case {
        double phase;
        Bytes channels;
    };
    const Case cases[] = {
        {0.0, {255, 0, 0, 128, 255, 0, 0, 255, 255, 255}},
        {1.25, {128, 0, 255, 255, 0, 0, 128, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        LiveState live = live_with({at(strip(1, "Strip 1", 3), 1, 1), at(dimmer(2, "D"), 1, 10)});
        const Frame frame = frame_at(live, SourceChase{ChaseKind::rainbow}, c.phase);
        EXPECT_EQ(first_channels(frame, 1, 10), c.channels) << c.phase;
    }
}

TEST(ChaseFrames, SteppedChasesMatchTheLayerRenderedForEveryPixel) {
    // The chase layers of the renderer, sampled for each of 13 pixels at the origin.
    const model::Color w{1, 1, 1}, k{0, 0, 0};
    model::Modifiers modifiers;
    modifiers.repeat = 4;
    modifiers.period = 1.0f;
    const std::pair<ChaseKind, model::EffectSpec> chases[] = {
        {ChaseKind::white, model::ChaseEffect{{w, k, k, k}, 0.0f}},
        {ChaseKind::rgbw, model::ChaseEffect{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, w}, 0.0f}},
    };
    const LiveState live = live_with({at(strip(1, "A", 13), 1, 1)});
    const std::vector<model::Position> positions(13);
    for (const auto& [kind, effect] : chases) {
        const auto renderer = varnel::engine::make_renderer(effect, {});
        for (float phase : {0.0f, 0.1f, 0.3f, 0.55f, 0.8f, 7.9f, 19.99f}) {
            EXPECT_EQ(render_chase(kind, live, phase),
                      varnel::engine::render_layer(*renderer, modifiers, positions, phase))
                << phase;
        }
    }
}

TEST(ChaseFrames, OneCacheOverManyTicksGivesTheFramesOfFreshOnes) {
    LiveState cached = small_rig();
    cached.test.source = SourceChase{ChaseKind::rainbow};
    LiveState fresh = cached;
    RenderCache cache;
    for (int tick = 0; tick < 6; ++tick) {
        if (tick == 3) {  // a repatch between ticks
            for (LiveState* live : {&cached, &fresh}) {
                live->rig.project.fixtures[0].patch->universe = 4;
                live->test.source = SourceChase{ChaseKind::rgbw};
            }
        }
        const auto a = render_frame(cached, 0.3, cache);
        const auto b = render_frame(fresh, 0.3);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->frame, b->frame) << tick;
    }
    EXPECT_EQ(cached.test.chase_phase, fresh.test.chase_phase);
}

// A DMX head with red, green, blue and white channels and a shared intensity, two heads.
model::Fixture two_head_fixture(std::uint8_t id) {
    model::Fixture fixture = dimmer(id, "Par");
    model::DmxMode mode;
    mode.name = "Par";
    mode.heads = {model::Position{}, model::Position{}};
    mode.channels = {{"Dim", model::DmxAttribute::intensity, false, 0, 0},
                     {"R1", model::DmxAttribute::red, false, 0, 1},
                     {"G1", model::DmxAttribute::green, false, 0, 1},
                     {"B1", model::DmxAttribute::blue, false, 0, 1},
                     {"W1", model::DmxAttribute::white, false, 0, 1},
                     {"R2", model::DmxAttribute::red, false, 0, 2},
                     {"G2", model::DmxAttribute::green, true, 0, 2},
                     {"B2", model::DmxAttribute::blue, false, 0, 2}};
    fixture.body = model::DmxBody{mode};
    return fixture;
}

// Every chase on a rig of the given colour order: strips running over universe ends, one
// overlapping another, a dimmer, a two-head fixture, an unpatched strip, a bad patch and a
// strip that carries on where the one before it ends. Last, a strip that carries on in the
// frame where the one before it ends while a later one, patched over that one, comes between
// the two in patch order: its pixels follow on in the frame but not in patch order.
LiveState mixed_rig(model::ColorOrder order) {
    const auto width = static_cast<std::uint16_t>(model::channels_per_pixel(order));
    const auto joined_at = static_cast<std::uint16_t>(1 + 3 * width);
    return live_with(
        {at(strip(1, "Long", 300, order), 2, 1), at(dimmer(2, "D"), 1, 5),
         strip(3, "Off", 7, order), at(strip(4, "Over", 20, order), 2, 31),
         at(two_head_fixture(5), 1, 100), at(strip(6, "Bad", 3, order), 0, 1),
         at(strip(7, "First", 170, order), 1, 1), at(strip(8, "Tail", 5), 9, 498),
         at(strip(9, "Joined", 3, order), 20, 1),
         at(strip(10, "Joined on", 2, order), 20, joined_at),
         at(strip(11, "Under", 3, order), 30, 1),
         at(strip(12, "Not joined", 3, order), 30, joined_at),
         at(strip(13, "Between", 2, order), 30, static_cast<std::uint16_t>(1 + width))});
}

// The bytes of the general engine: every pixel's colour from the layer renderer, then the
// output plan.
Frame general_frame(ChaseKind kind, const LiveState& live, double phase) {
    Frame frame = make_blank_frame(live.rig.project);
    map_pixels_to_frame(frame, live.rig.project,
                        render_chase(kind, live, static_cast<float>(phase)));
    apply_held_levels(live.test.held, frame);
    return frame;
}

TEST(ChaseFrames, DirectWritingGivesTheGeneralEnginesBytes) {
    const model::ColorOrder orders[] = {model::ColorOrder::rgb,  model::ColorOrder::rbg,
                                        model::ColorOrder::grb,  model::ColorOrder::gbr,
                                        model::ColorOrder::brg,  model::ColorOrder::bgr,
                                        model::ColorOrder::rgbw, model::ColorOrder::grbw};
    for (model::ColorOrder order : orders) {
        for (ChaseKind kind : {ChaseKind::white, ChaseKind::rgbw, ChaseKind::rainbow}) {
            for (float speed : {0.1f, 1.0f, 2.7f, 10.0f}) {
                for (bool sent_to_a_controller : {false, true}) {
                    LiveState live = mixed_rig(order);
                    live.rig.speed = speed;
                    live.test.source = SourceChase{kind};
                    live.test.held.set(ChannelAddress{2, 40}, 7);
                    if (sent_to_a_controller) {
                        // A file that sends a strip to a controller by unicast, as the rig
                        // store loads it: the chase map lays out multicast patches only.
                        model::Controller controller;
                        controller.id.bytes[0] = 9;
                        controller.address = model::Ipv4Address{{127, 0, 0, 1}};
                        live.rig.project.controllers.push_back(controller);
                        live.rig.project.fixtures[0].patch->controller = controller.id;
                        normalise_rig(live.rig);
                        ASSERT_TRUE(live.rig.project.controllers.empty());
                    }
                    RenderCache cache;
                    for (int tick = 0; tick < 12; ++tick) {
                        const auto rendered = render_frame(live, 0.37, cache);
                        ASSERT_TRUE(rendered);
                        ASSERT_EQ(rendered->frame, general_frame(kind, live, live.test.chase_phase))
                            << static_cast<int>(order) << " " << static_cast<int>(kind) << " "
                            << speed << " " << sent_to_a_controller << " " << tick;
                    }
                }
            }
        }
    }
}

// The rainbow is written from one time offset a pixel with no dark pixel to pass over: its
// modifiers light every pixel of patch order, however many there are.
TEST(ChaseFrames, TheRainbowLightsEveryPatchedPixel) {
    for (std::uint64_t count : {1u, 2u, 3u, 4u, 5u, 170u, 171u, 4096u, 680000u}) {
        const std::vector<float> offsets =
            chase_offsets(chase_modifiers(ChaseKind::rainbow), count);
        ASSERT_EQ(offsets.size(), count);
        EXPECT_TRUE(std::none_of(offsets.begin(), offsets.end(), [](float offset) {
            return std::isnan(offset);
        })) << count;
    }
}

TEST(ChaseFrames, PhaseAdvancesBySpeedAndWrapsAtTwenty) {
    struct Case {
        float speed;
        double from;
        double dt;
        double expected;
    };
    const Case cases[] = {
        {2.0f, 19.5, 0.25, 0.0}, {1.0f, 0.0, 0.025, 0.025}, {0.5f, 19.9, 1.0, 0.4}};
    for (const Case& c : cases) {
        LiveState live = small_rig();
        live.rig.speed = c.speed;
        live.test.source = SourceChase{ChaseKind::white};
        live.test.chase_phase = c.from;
        ASSERT_TRUE(render_frame(live, c.dt));
        EXPECT_NEAR(live.test.chase_phase, c.expected, 1e-9);
    }
}

TEST(ChaseFrames, PhaseStandsStillWhileTheCheckRuns) {
    LiveState live = small_rig();
    live.test.source = SourceCheck{};
    live.test.chase_phase = 3.0;
    ASSERT_TRUE(render_frame(live, 1.0));
    EXPECT_EQ(live.test.chase_phase, 3.0);
}

TEST(RenderFrame, NothingToSend) {
    LiveState live = small_rig();
    EXPECT_FALSE(render_frame(live, 0.025));

    // A chase on an empty rig still gives a frame (with no universes) and moves on.
    LiveState empty;
    empty.test.source = SourceChase{ChaseKind::rgbw};
    const auto rendered = render_frame(empty, 0.5);
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(rendered->frame.universes.empty());
    EXPECT_DOUBLE_EQ(empty.test.chase_phase, 0.5);
}

TEST(RenderFrame, HeldLevelsGoOverEverything) {
    // Source off, nothing patched: the held universe alone.
    LiveState empty;
    empty.test.held.set({5, 7}, 200);
    const auto off = render_frame(empty, 0.025);
    ASSERT_TRUE(off);
    ASSERT_EQ(off->frame.universes.size(), 1u);
    UniverseBytes expected{};
    expected[6] = 200;
    EXPECT_EQ(off->frame.universes.at(5), expected);

    // Over a white chase at phase 0: 1/1 is lit by the chase and held at 10; 1/5 is dark and
    // held at 77; universe 3 is used by no fixture and is added.
    LiveState live = small_rig();
    live.test.held.set({1, 1}, 10);
    live.test.held.set({1, 5}, 77);
    live.test.held.set({3, 512}, 1);
    const Frame frame = frame_at(live, SourceChase{ChaseKind::white}, 0.0);
    EXPECT_EQ(first_channels(frame, 1, 6), (Bytes{10, 255, 255, 0, 77, 0}));
    ASSERT_EQ(frame.universes.count(3), 1u);
    EXPECT_EQ(frame.universes.at(3)[511], 1);
}

TEST(PatchOrder, SortsByStartAndKeepsProjectOrderForEqualStarts) {
    // Pixel order: A 0-1 (2/1), B 2-4 (1/1), unpatched C 5, D 6-7 (1/1), dimmer E 8 (1/100).
    const model::Project project =
        live_with({at(strip(1, "A", 2), 2, 1), at(strip(2, "B", 3), 1, 1), strip(3, "C", 1),
                   at(strip(4, "D", 2), 1, 1), at(dimmer(5, "E"), 1, 100)})
            .rig.project;
    EXPECT_EQ(list_patched_pixels(project), (std::vector<std::uint64_t>{2, 3, 4, 6, 7, 8, 0, 1}));
}

TEST(BlankFrame, OneUniversePerUsedUniverseAndNoneForBadPatches) {
    // 171 RGB pixels from 1/1 reach universe 2 (pixel 171 cannot straddle 1/511-1/513); a strip
    // at 0/1 cannot be laid out.
    const model::Project project =
        live_with(
            {at(strip(1, "A", 171), 1, 1), at(strip(2, "B", 1), 0, 1), at(dimmer(3, "D"), 9, 512)})
            .rig.project;
    const Frame frame = make_blank_frame(project);
    std::vector<std::uint16_t> universes;
    for (const auto& [u, bytes] : frame.universes) {
        universes.push_back(u);
    }
    EXPECT_EQ(universes, (std::vector<std::uint16_t>{1, 2, 9}));
}

TEST(Preview, ReadsEveryFixtureInProjectOrder) {
    LiveState live =
        live_with({at(strip(1, "W", 2, model::ColorOrder::rgbw), 1, 1), strip(2, "Off", 10),
                   at(dimmer(3, "D"), 1, 9), at(strip(4, "G", 1, model::ColorOrder::grb), 1, 10),
                   at(strip(5, "Bad", 1), 0, 1)});
    Frame frame;
    set_channel(frame, 1, 1, 255);  // rgbw pixel 1: 255, 0, 0, 100
    set_channel(frame, 1, 4, 100);
    set_channel(frame, 1, 5, 200);  // rgbw pixel 2: 200, 10, 0, 100 (capped, not wrapped)
    set_channel(frame, 1, 6, 10);
    set_channel(frame, 1, 8, 100);
    set_channel(frame, 1, 9, 42);  // dimmer
    set_channel(frame, 1, 10, 1);  // grb: green 1, red 2, blue 3
    set_channel(frame, 1, 11, 2);
    set_channel(frame, 1, 12, 3);
    Bytes expected{255, 100, 100, 255, 110, 100};
    expected.insert(expected.end(), 30, 0);
    expected.insert(expected.end(), {42, 42, 42, 2, 1, 3, 0, 0, 0});
    EXPECT_EQ(build_preview(frame, live.rig.project), expected);

    // A universe missing from the frame reads as zero.
    EXPECT_EQ(build_preview(Frame{}, live.rig.project), Bytes(expected.size(), 0));
}

// The address of each of the fixture's pixels; none without a patch that lays out.
std::optional<std::vector<model::PixelAddress>> listed_addresses(const model::Fixture& fixture) {
    if (!fixture.patch) {
        return std::nullopt;
    }
    auto addresses = model::list_pixel_addresses(fixture, *fixture.patch);
    if (!addresses) {
        return std::nullopt;
    }
    return addresses.value();
}

// The preview read pixel by pixel at the addresses the patch lists.
Bytes preview_pixel_by_pixel(const Frame& frame, const model::Project& project) {
    Bytes out;
    for (const model::Fixture& fixture : project.fixtures) {
        const std::uint64_t count = model::pixel_count(fixture);
        const auto addresses = listed_addresses(fixture);
        if (!addresses) {
            out.insert(out.end(), 3 * count, 0);
            continue;
        }
        auto byte_at = [&](std::uint16_t universe, std::size_t channel) -> unsigned {
            auto it = frame.universes.find(universe);
            return it == frame.universes.end() ? 0u : it->second[channel - 1];
        };
        const auto* pixels = std::get_if<model::PixelBody>(&fixture.body);
        if (pixels == nullptr) {
            const auto level = static_cast<std::uint8_t>(
                byte_at(addresses->front().universe, addresses->front().address));
            out.insert(out.end(), {level, level, level});
            continue;
        }
        const auto layout = model::channel_layout(pixels->color_order);
        for (const model::PixelAddress& at : *addresses) {
            unsigned rgb[3] = {0, 0, 0};
            for (std::size_t j = 0; j < layout.size(); ++j) {
                const unsigned byte = byte_at(at.universe, at.address + j);
                if (layout[j] == model::ColorChannel::white) {
                    rgb[0] += byte;
                    rgb[1] += byte;
                    rgb[2] += byte;
                } else {
                    rgb[static_cast<std::size_t>(layout[j])] += byte;
                }
            }
            for (unsigned v : rgb) {
                out.push_back(static_cast<std::uint8_t>(std::min(v, 255u)));
            }
        }
    }
    return out;
}

// Strips over universe ends, overlaps, DMX heads, unpatched and bad patches: every pixel of the
// preview reads its own channels, and the blank frame holds every universe a pixel reaches.
TEST(Preview, ReadsEveryPixelAtItsListedAddress) {
    for (model::ColorOrder order :
         {model::ColorOrder::rgb, model::ColorOrder::bgr, model::ColorOrder::rgbw}) {
        const model::Project project = mixed_rig(order).rig.project;
        Frame frame = make_blank_frame(project);
        std::set<std::uint16_t> reached;
        for (const model::Fixture& fixture : project.fixtures) {
            if (const auto addresses = listed_addresses(fixture)) {
                for (const model::PixelAddress& at : *addresses) {
                    reached.insert(at.universe);
                }
            }
        }
        std::set<std::uint16_t> blank;
        for (auto& [universe, bytes] : frame.universes) {
            blank.insert(universe);
            for (std::size_t c = 0; c < bytes.size(); ++c) {
                bytes[c] = static_cast<std::uint8_t>((universe * 31 + c * 7) % 251);
            }
        }
        EXPECT_EQ(blank, reached) << static_cast<int>(order);
        EXPECT_EQ(build_preview(frame, project), preview_pixel_by_pixel(frame, project))
            << static_cast<int>(order);
    }
}

}  // namespace
}  // namespace quillmark
