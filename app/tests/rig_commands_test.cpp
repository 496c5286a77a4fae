/*
 * Tests of the rig editing commands, sent through a Core over a fake host. They cover fixture_add
 * defaults, names, count limits and id source, and fixture_update's trimming, kept fields and
 * refusals. They also check that every rig command leaves a frame cache fitting its rig and that
 * the first ticks match a fresh render. Further tests cover fixtures_patch placing all or nothing
 * and giving DMX width errors, remove and unpatch passing over unknown ids, and speed and output
 * settings held in range. Every failing command is expected to answer an error Answer and leave
 * the live rig unchanged.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core_fixture.hpp"
#include "quillmark/app/setup.hpp"
#include "quillmark/chase.hpp"
#include "quillmark/fixture_editing.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/shared_output_exchange.hpp"
#include "varnel/json/json.hpp"
#include "varnel/model/fixture_json.hpp"

namespace quillmark::app {
namespace {

namespace model = varnel::model;
namespace json = varnel::json;
using quillmark::testing::TempDir;
using testing::Core;

// The whole Answer a failing command must give, compared with operator== against what send
// returned.
Answer error(std::string text) {
    return Answer{Answer::Kind::error, std::move(text)};
}

// A JSON array of the first count ids, quoted; for count 2 it gives ["<id0>","<id1>"]. count must
// not exceed fixtures.size().
std::string ids_json(const std::vector<model::Fixture>& fixtures, std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        out += (i ? ",\"" : "\"") + model::format_id(fixtures[i].id) + "\"";
    }
    return out + "]";
}

// Wraps the fixture's JSON under the "fixture" key, the shape fixture_update takes.
std::string fixture_arg(const model::Fixture& fixture) {
    return "{\"fixture\":" + json::write_json_compact(fixture) + "}";
}

// std::get throws bad_variant_access unless the body is a pixel body holding a strip shape.
const model::StripShape& strip_of(const model::Fixture& fixture) {
    return std::get<model::StripShape>(std::get<model::PixelBody>(fixture.body).shape);
}

TEST(FixtureAdd, MakesStripsAndDimmersWithTheirDefaults) {
    Core core(std::nullopt);
    // An absent count and a null count both give the 60-pixel default.
    core.view("fixture_add", R"({"dimmer":false})");
    core.view("fixture_add", R"({"dimmer":false,"count":null})");
    // A dimmer is added even with count 0, which would be refused for a strip.
    core.view("fixture_add", R"({"dimmer":true,"count":0})");
    core.view("fixture_add", R"({"dimmer":true})");
    // 1 and 100000 are the edges of the accepted strip counts.
    core.view("fixture_add", R"({"dimmer":false,"count":1})");
    core.view("fixture_add", R"({"dimmer":false,"count":100000})");
    const auto& fixtures = core.live().rig.project.fixtures;
    ASSERT_EQ(fixtures.size(), 6u);

    // A new strip is named "Strip 1", has 60 pixels at pitch 1 in rgbw order, sits at the origin
    // with no rotation and is unpatched.
    const model::Fixture& strip = fixtures[0];
    EXPECT_EQ(strip.name, "Strip 1");
    EXPECT_EQ(strip.def_id, "quillmark/strip");
    EXPECT_EQ(strip.body, (model::FixtureBody{model::PixelBody{model::StripShape{60, 1.0f},
                                                               model::ColorOrder::rgbw}}));
    EXPECT_EQ(strip.origin, model::Position{});
    EXPECT_EQ(strip.rotation, 0.0f);
    EXPECT_FALSE(strip.patch.has_value());

    EXPECT_EQ(strip_of(fixtures[1]).count, 60u);
    EXPECT_EQ(fixtures[1].name, "Strip 2");
    // Dimmers are numbered apart from strips, so the third fixture is "Dimmer 1".
    EXPECT_EQ(fixtures[2].name, "Dimmer 1");
    EXPECT_EQ(fixtures[2].def_id, "quillmark/dimmer");
    model::DmxChannel channel;
    channel.name = "Dimmer";
    // A dimmer's body is one DMX mode named "Dimmer" holding a single channel also named "Dimmer".
    EXPECT_EQ(fixtures[2].body, (model::FixtureBody{model::DmxBody{{"Dimmer", {channel}, {}}}}));
    EXPECT_EQ(fixtures[3].name, "Dimmer 2");
    EXPECT_EQ(fixtures[4].name, "Strip 3");
    EXPECT_EQ(strip_of(fixtures[4]).count, 1u);
    EXPECT_EQ(strip_of(fixtures[5]).count, 100000u);
}

TEST(FixtureAdd, RefusesStripCountsOutsideTheLimits) {
    // One below and one above the accepted range of 1 to 100000.
    for (const char* count : {"0", "100001"}) {
        TempDir dir;
        Core core(dir.path());
        EXPECT_EQ(
            core.send("fixture_add", std::string(R"({"dimmer":false,"count":)") + count + "}"),
            error("a strip needs 1 to 100000 pixels"));
        EXPECT_TRUE(core.live().rig.project.fixtures.empty());
        // A refused add writes no rig file.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "rig.json"));
    }
}

// After adding Dimmer 1, Strip 1, Dimmer 2 and Strip 2, Strip 1 is removed. One strip remains, so
// the next is named "Strip 2" (one plus the strips present), the same name as the remaining strip.
TEST(FixtureAdd, NamesCountTheFixturesOfTheSameKind) {
    Core core(std::nullopt);
    for (const char* args : {R"({"dimmer":true})", R"({"dimmer":false})", R"({"dimmer":true})",
                             R"({"dimmer":false})"}) {
        core.view("fixture_add", args);
    }
    const auto first_strip = core.live().rig.project.fixtures[1].id;
    core.view("fixtures_remove", "{\"ids\":[\"" + model::format_id(first_strip) + "\"]}");
    core.view("fixture_add", R"({"dimmer":false})");
    EXPECT_EQ(core.live().rig.project.fixtures.back().name, "Strip 2");
}

TEST(FixtureAdd, TakesIdsFromTheSecureSourceAndFailsWithoutOne) {
    Core core(std::nullopt, secure_random_id);
    core.view("fixture_add", R"({"dimmer":false})");
    core.view("fixture_add", R"({"dimmer":true})");
    const auto& fixtures = core.live().rig.project.fixtures;
    ASSERT_EQ(fixtures.size(), 2u);
    EXPECT_NE(fixtures[0].id, fixtures[1].id);
    for (const auto& fixture : fixtures) {
        // A high nibble of 4 in byte 6 is the UUID version 4, and top bits 10 in byte 8 are the
        // standard variant.
        EXPECT_EQ(fixture.id.bytes[6] >> 4, 4);
        EXPECT_EQ(fixture.id.bytes[8] >> 6, 2);
    }

    // The id source's error text becomes the answer, and nothing is added.
    Core failing(std::nullopt, []() -> base::Result<model::Id> {
        return base::make_error("Couldn't get random bytes for a new id: no entropy");
    });
    EXPECT_EQ(failing.send("fixture_add", R"({"dimmer":true})"),
              error("Couldn't get random bytes for a new id: no entropy"));
    EXPECT_TRUE(failing.live().rig.project.fixtures.empty());
}

// A rig with one 60-pixel strip and one dimmer, both unpatched.
struct TwoFixtures : ::testing::Test {
    // Fixture 0 is the strip and fixture 1 the dimmer.
    TwoFixtures() : core(std::nullopt) {
        core.view("fixture_add", R"({"dimmer":false})");
        core.view("fixture_add", R"({"dimmer":true})");
    }
    // A copy taken from a fresh snapshot of the live state, so it reflects every command sent so
    // far.
    model::Fixture fixture(std::size_t i) { return core.live().rig.project.fixtures[i]; }
    Core core;
};

TEST_F(TwoFixtures, UpdateTakesNameCountColourOrderAndPatch) {
    model::Fixture edited = fixture(0);
    // A leading no-break space and a trailing ideographic space are trimmed, while the double
    // space inside is kept.
    edited.name = "\u00a0 Left  wall\u3000";
    edited.body = model::PixelBody{model::StripShape{30, 2.5f}, model::ColorOrder::grb};
    edited.def_id = "other";
    edited.rotation = 90.0f;
    edited.origin = {1.0f, 2.0f, 3.0f};
    model::Id controller;
    controller.bytes[0] = 9;
    // The patch's controller is dropped to none, while its universe 2 and address 7 are kept.
    edited.patch = model::Patch{controller, 2, 7};
    core.view("fixture_update", fixture_arg(edited));

    const model::Fixture stored = fixture(0);
    // The pitch goes back to 1.0 although 2.5 was sent, and def_id, rotation and origin keep their
    // stored values.
    EXPECT_EQ(stored.name, "Left  wall");
    EXPECT_EQ(stored.body, (model::FixtureBody{model::PixelBody{model::StripShape{30, 1.0f},
                                                                model::ColorOrder::grb}}));
    EXPECT_EQ(stored.def_id, "quillmark/strip");
    EXPECT_EQ(stored.rotation, 0.0f);
    EXPECT_EQ(stored.origin, model::Position{});
    EXPECT_EQ(stored.patch, (model::Patch{std::nullopt, 2, 7}));

    edited = stored;
    // A blank name keeps the old one, while a missing patch unpatches the fixture.
    edited.name = "  ";
    edited.patch.reset();
    core.view("fixture_update", fixture_arg(edited));
    EXPECT_EQ(fixture(0).name, "Left  wall");
    EXPECT_FALSE(fixture(0).patch.has_value());
}

TEST_F(TwoFixtures, UpdateKeepsTheBodyKind) {
    model::Fixture strip = fixture(0);
    model::Fixture dimmer = fixture(1);
    const model::FixtureBody strip_body = strip.body;
    const model::FixtureBody dimmer_body = dimmer.body;
    // Each fixture is sent the other's body; neither takes a body of the other kind, so both keep
    // the body they had.
    std::swap(strip.body, dimmer.body);
    core.view("fixture_update", fixture_arg(strip));
    core.view("fixture_update", fixture_arg(dimmer));
    EXPECT_EQ(fixture(0).body, strip_body);
    EXPECT_EQ(fixture(1).body, dimmer_body);
}

// Unknown keys hold any well-formed value, one beyond the double range too, at the fixture's own
// level and inside its body's content alike; a known key holding it is refused.
TEST_F(TwoFixtures, UpdatePassesOverANumberBeyondTheDoubleRangeUnderAnUnknownKey) {
    model::Fixture edited = fixture(0);
    edited.name = "Far";
    // Returns the fixture argument with insert placed right after the first occurrence of after.
    const auto with = [&](std::string_view after, std::string_view insert) {
        std::string arg = fixture_arg(edited);
        const std::size_t at = arg.find(after);
        EXPECT_NE(at, std::string::npos) << after;
        return arg.insert(at + after.size(), insert);
    };
    // The unknown key is tried at the fixture's level, in its body and in its shape, the last
    // holding nested out-of-range numbers.
    for (const std::string& arg :
         {with("{\"fixture\":{", "\"zz\":1e400,"), with("\"body\":{", "\"zz\":1e400,"),
          with("\"shape\":{", "\"zz\":[-1e400,{\"a\":1e999}],")}) {
        // Each is answered as a view, and the new name is applied.
        ASSERT_EQ(core.send("fixture_update", arg)->kind, Answer::Kind::json) << arg;
        EXPECT_EQ(fixture(0).name, "Far");
    }
    const Rig before = core.live().rig;
    std::string known = fixture_arg(edited);
    // 14 is the length of "rotation":0.0 with its quotes, so only the value is replaced by 1e400.
    known.replace(known.find("\"rotation\":0.0"), 14, "\"rotation\":1e400");
    EXPECT_EQ(core.send("fixture_update", known),
              error("invalid args `fixture` for command `fixture_update`: number out of range"));
    EXPECT_EQ(core.live().rig, before);
}

// Each case also renames the fixture, so any partly applied edit would show as a changed name.
TEST_F(TwoFixtures, UpdateFailuresChangeNothing) {
    struct Case {
        std::function<void(model::Fixture&)> edit;
        const char* text;
    };
    const Case cases[] = {
        {[](model::Fixture& f) { f.id.bytes[0] ^= 0xff; }, "that fixture is no longer in the rig"},
        {[](model::Fixture& f) {
             // A ring body is refused with the strip message.
             f.body = model::PixelBody{model::RingShape{12, 1.0f}, model::ColorOrder::rgb};
         },
         "a strip needs 1 to 100000 pixels"},
        {[](model::Fixture& f) {
             f.body = model::PixelBody{model::StripShape{0, 1.0f}, model::ColorOrder::rgb};
         },
         "a strip needs 1 to 100000 pixels"},
        {[](model::Fixture& f) {
             f.patch = model::Patch{std::nullopt, 0, 1};
         },
         "0/1 is not a valid start; universes are 1\u201363999, addresses 1\u2013512"},
        {[](model::Fixture& f) {
             // The 60-pixel rgbw strip needs 240 channels, so starting at 63999/512 would run past
             // the last universe.
             f.patch = model::Patch{std::nullopt, 63999, 512};
         },
         "runs past universe 63999"},
    };
    // The strip is patched at 3/1 first, so the rig compared against includes a patch.
    core.view("fixtures_patch", "{\"ids\":" + ids_json(core.live().rig.project.fixtures, 1) +
                                    ",\"universe\":3,\"address\":1}");
    const Rig before = core.live().rig;
    for (const Case& c : cases) {
        model::Fixture edited = fixture(0);
        edited.name = "Renamed";
        c.edit(edited);
        EXPECT_EQ(core.send("fixture_update", fixture_arg(edited)), error(c.text)) << c.text;
        EXPECT_EQ(core.live().rig, before);
    }
}

// The setup step leaves the frame cache cold while the source is off, so the first command
// waits for no build; with a source on, every rig command leaves the live state with a cache
// built for its rig, so the output's next tick renders without building.
TEST(RigEdits, CommitTheFrameCacheOfTheNewRig) {
    Core core(std::nullopt);
    auto cache_fits = [&](const std::string& after) {
        auto live = core.app().output.shared()->state.lock();
        EXPECT_TRUE(live->cache.is_current_for(live->rig.project)) << after;
    };
    {
        // With the source still off, setup has built no cache for the rig.
        auto live = core.app().output.shared()->state.lock();
        EXPECT_FALSE(live->cache.is_current_for(live->rig.project)) << "setup";
    }
    // The chase is turned on before the edits, so each following command must leave a current
    // cache.
    core.view("source_set", R"({"source":{"type":"chase","chase":"rgbw"}})");
    core.view("fixture_add", R"({"dimmer":false,"count":100})");
    core.view("fixture_add", R"({"dimmer":true})");
    cache_fits("fixture_add");
    const auto fixtures = core.live().rig.project.fixtures;
    const std::string both = "{\"ids\":" + ids_json(fixtures, 2);
    core.view("fixtures_patch", both + R"(,"universe":4,"address":1})");
    cache_fits("fixtures_patch");
    model::Fixture longer = core.live().rig.project.fixtures[0];
    // Changing the pixel count from 100 to 171 makes the cache built for the earlier rig no longer
    // current for the new one.
    std::get<model::StripShape>(std::get<model::PixelBody>(longer.body).shape).count = 171;
    core.view("fixture_update", fixture_arg(longer));
    cache_fits("fixture_update");
    core.view("speed_set", R"({"speed":2})");
    cache_fits("speed_set");
    core.view("fixtures_unpatch", both + "}");
    cache_fits("fixtures_unpatch");
    core.view("fixtures_remove", both + "}");
    cache_fits("fixtures_remove");
}

// A saved rig of strips and a dimmer: the first ticks of a chase started right after setup, or
// after edits made with the source off, are the frames and previews of a fresh render.
TEST(RigEdits, TheFirstTicksAfterStartAreThoseOfAFreshRender) {
    // One pass starts the chase right after setup, the other after an edit made with the source
    // still off.
    for (bool edited_first : {false, true}) {
        TempDir dir;
        Rig saved = default_rig();
        const IdSource ids = testing::counting_ids();
        // Four fixtures on universes 1 to 4, each at address 1: 170-pixel strips, except the
        // third, which is a dimmer.
        for (std::uint16_t u = 1; u <= 4; ++u) {
            const bool dimmer = u == 3;
            ASSERT_TRUE(add_fixture(saved.project, dimmer,
                                    dimmer ? std::nullopt : std::optional<std::uint32_t>(170),
                                    ids));
            saved.project.fixtures.back().patch = model::Patch{std::nullopt, u, 1};
        }
        // The rig is written straight to the file, so the core loads it at setup.
        ASSERT_TRUE(save_rig(saved, dir.path() / std::string(rig_file_name)));
        Core core(dir.path());
        ASSERT_EQ(core.live().rig.project.fixtures.size(), 4u);
        if (edited_first) {
            model::Fixture moved = core.live().rig.project.fixtures[0];
            moved.patch->universe = 9;
            core.view("fixture_update", fixture_arg(moved));
        }
        core.view("source_set", R"({"source":{"type":"chase","chase":"rainbow"}})");
        // The exchange renders ticks from the output's shared records, as the output thread would.
        SharedOutputExchange exchange(*core.app().output.shared());
        for (int tick = 0; tick < 3; ++tick) {
            // A snapshot taken before each tick is rendered from scratch with the same 0.025 step,
            // and its frame and preview must equal the exchange's.
            LiveState fresh = core.live();
            const RenderedTick rendered = exchange.render_tick(0.025);
            const auto expected = render_frame(fresh, 0.025);
            ASSERT_TRUE(rendered.frame && expected) << edited_first;
            EXPECT_EQ(*rendered.frame, expected->frame) << edited_first << " " << tick;
            EXPECT_EQ(build_preview(*rendered.frame, *rendered.preview_layout),
                      build_preview(expected->frame, fresh.rig.project))
                << edited_first << " " << tick;
        }
    }
}

TEST(FixturesPatch, PlacesAllOrNothing) {
    Core core(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        core.view("fixture_add", R"({"dimmer":false,"count":128})");  // 512 channels each
    }
    const auto fixtures = core.live().rig.project.fixtures;
    const std::string all = ids_json(fixtures, 3);
    struct Case {
        int universe;
        int address;
        const char* text;
    };
    // The first two are invalid starts. Three fixtures of a full universe each, starting at 63998,
    // would need universes 63998 to 64000, so the third runs past.
    const Case failures[] = {
        {0, 1, "0/1 is not a valid start; universes are 1\u201363999, addresses 1\u2013512"},
        {1, 513, "1/513 is not a valid start; universes are 1\u201363999, addresses 1\u2013512"},
        {63998, 1, "runs past universe 63999"},
    };
    for (const Case& c : failures) {
        const std::string args = "{\"ids\":" + all + ",\"universe\":" + std::to_string(c.universe) +
                                 ",\"address\":" + std::to_string(c.address) + "}";
        EXPECT_EQ(core.send("fixtures_patch", args), error(c.text)) << args;
        // After each failure no fixture is patched, not even the ones that would have fitted.
        for (const auto& fixture : core.live().rig.project.fixtures) {
            EXPECT_FALSE(fixture.patch.has_value());
        }
    }
    // Starting at 5/1, each 512-channel fixture fills one universe, so they land at 5/1, 6/1 and
    // 7/1.
    core.view("fixtures_patch", "{\"ids\":" + all + ",\"universe\":5,\"address\":1}");
    const auto placed = core.live().rig.project.fixtures;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(placed[i].patch,
                  (model::Patch{std::nullopt, static_cast<std::uint16_t>(5 + i), 1}));
    }
}

// A rig file holding a four-channel and a 513-channel DMX fixture.
void seed_wide_dmx_rig(const std::filesystem::path& folder) {
    // 513 channels is one more than a universe holds, while 4 channels fit anywhere up to address
    // 509.
    std::string channels4, channels513;
    for (int i = 0; i < 513; ++i) {
        std::string channel = R"({"name":"c","attribute":"intensity"})";
        channels513 += (i ? "," : "") + channel;
        if (i < 4) {
            channels4 += (i ? "," : "") + channel;
        }
    }
    auto fixture = [](const char* id, const std::string& channels) {
        return std::string(R"({"id":")") + id +
               R"(","name":"Par","def_id":"quillmark/dimmer","body":{"type":"dmx","mode":{"name":"m","channels":[)" +
               channels + "]}}}";
    };
    // The fixtures carry the fixed ids a1 and a2, which the test addresses directly.
    std::ofstream(folder / "rig.json")
        << R"({"project":{"format_version":1,"name":"Seeded","controllers":[],"fixtures":[)"
        << fixture("00000000-0000-4000-8000-0000000000a1", channels4) << ","
        << fixture("00000000-0000-4000-8000-0000000000a2", channels513)
        << R"(],"groups":[],"layers":[],"timelines":[],"triggers":[],"media":[],"canvas":{"grid":0.5,"snap":true,"pixel_size":0.6,"background":null}}})";
}

TEST(FixturesPatch, WideDmxFixturesGiveTheirPatchErrors) {
    TempDir dir;
    seed_wide_dmx_rig(dir.path());
    Core core(dir.path());
    // No problem means the rig loaded with its 513-channel fixture intact.
    ASSERT_EQ(core.problem(), std::nullopt);
    const auto fixtures = core.live().rig.project.fixtures;
    ASSERT_EQ(fixtures.size(), 2u);

    EXPECT_EQ(
        core.send("fixtures_patch",
                  R"({"ids":["00000000-0000-4000-8000-0000000000a2"],"universe":1,"address":1})"),
        error("513 channels won't fit in one universe"));
    model::Fixture edited = fixtures[0];
    // 4 channels starting at address 510 would need addresses 510 to 513, one past 512.
    edited.patch = model::Patch{std::nullopt, 1, 510};
    EXPECT_EQ(core.send("fixture_update", fixture_arg(edited)),
              error("4 channels from 1/510 run past the end of the universe"));
    EXPECT_EQ(core.live().rig.project.fixtures, fixtures);
}

TEST(FixturesRemoveAndUnpatch, PassOverUnknownIds) {
    Core core(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        core.view("fixture_add", R"({"dimmer":true})");
    }
    auto fixtures = core.live().rig.project.fixtures;
    core.view("fixtures_patch",
              "{\"ids\":" + ids_json(fixtures, 3) + ",\"universe\":1,\"address\":1}");
    // An id that no fixture in the rig has.
    const std::string gone = "\"00000000-0000-4000-8000-00000000ffff\"";
    const std::string first = "\"" + model::format_id(fixtures[0].id) + "\"";
    const std::string third = "\"" + model::format_id(fixtures[2].id) + "\"";

    // An unknown id and a repeated id are passed over: only the third fixture loses its patch.
    core.view("fixtures_unpatch", "{\"ids\":[" + gone + "," + third + "," + third + "]}");
    fixtures = core.live().rig.project.fixtures;
    EXPECT_TRUE(fixtures[0].patch && fixtures[1].patch);
    EXPECT_FALSE(fixtures[2].patch);

    core.view("fixtures_remove", "{\"ids\":[" + gone + "," + first + "]}");
    // The first fixture is already gone here, and the empty list changes nothing; both are still
    // answered as views.
    core.view("fixtures_remove", "{\"ids\":[" + first + "]}");
    core.view("fixtures_remove", R"({"ids":[]})");
    fixtures = core.live().rig.project.fixtures;
    ASSERT_EQ(fixtures.size(), 2u);
    // The remaining dimmers keep their names; removal renumbers nothing.
    EXPECT_EQ(fixtures[0].name, "Dimmer 2");
    EXPECT_EQ(fixtures[1].name, "Dimmer 3");
}

TEST(SpeedSet, KeepsTheSpeedWithinItsRange) {
    // Speeds are held between 0.1 and 10, while values beyond float's range store 1.0.
    const std::pair<const char*, float> cases[] = {{"0", 0.1f},    {"-5", 0.1f},  {"11", 10.0f},
                                                   {"2", 2.0f},    {"0.5", 0.5f}, {"1e39", 1.0f},
                                                   {"-1e39", 1.0f}};
    for (const auto& [speed, stored] : cases) {
        Core core(std::nullopt);
        core.view("speed_set", std::string("{\"speed\":") + speed + "}");
        EXPECT_EQ(core.live().rig.speed, stored) << speed;
    }
}

TEST(OutputSet, TakesDefaultsForAbsentKeysAndHoldsThePriorityAt200) {
    struct Case {
        const char* output;
        OutputSettings stored;
    };
    // In object form, absent keys take the defaults shown by "{}". In array form the values fill
    // the fields in order, and a short array defaults the rest. A priority above 200 is held at
    // 200.
    const Case cases[] = {
        {"{}", OutputSettings{}},
        {R"({"priority":250})", OutputSettings{true, 200, false, std::nullopt, false}},
        {R"({"sacn":false,"artnet":true,"artnet_to":"10.0.0.5"})",
         OutputSettings{false, 100, true, model::Ipv4Address{{10, 0, 0, 5}}, false}},
        {R"([false,201,true,null,true])", OutputSettings{false, 200, true, std::nullopt, true}},
        {R"([true,7])", OutputSettings{true, 7, false, std::nullopt, false}},
    };
    for (const Case& c : cases) {
        Core core(std::nullopt);
        // The priority is set to 1 first, so a stored 100 shows an absent key takes the default
        // rather than keeping the old value.
        core.edit([](LiveState& live) { live.rig.output.priority = 1; });
        core.view("output_set", std::string("{\"output\":") + c.output + "}");
        EXPECT_EQ(core.live().rig.output, c.stored) << c.output;
    }
}

}  // namespace
}  // namespace quillmark::app
