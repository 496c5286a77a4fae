#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "driver_rigs.hpp"
#include "quillmark/edit_live_rig.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;

// Two strips and a dimmer on universes 1-3, the rgbw chase running, the cache built as the
// output leaves it once it has rendered a frame.
LiveState warm_rig() {
    LiveState live = live_with(
        {at(strip(1, "A", 170), 1, 1), at(strip(2, "B", 170), 2, 1), at(dimmer(3, "D"), 3, 1)});
    live.test.source = SourceChase{ChaseKind::rgbw};
    live.cache = RenderCache::built_for(live.rig.project);
    return live;
}

// The frame a fresh render gives for the live state as it is now.
Frame expected_frame(SharedOutput& shared) {
    LiveState copy = *shared.state.lock();
    return render_frame(copy, 0.0)->frame;
}

RigEdit move_fixture(std::size_t index, std::uint16_t universe) {
    return [=](Rig& rig) -> std::optional<std::string> {
        rig.project.fixtures[index].patch->universe = universe;
        return std::nullopt;
    };
}

// A tick renders the rig it finds under the lock, whole, through a cache that fits it.
void expect_tick_of_the_live_rig(SharedOutput& shared, SharedOutputExchange& exchange,
                                 const std::string& when) {
    const RenderedTick tick = exchange.render_tick(0.0);
    ASSERT_TRUE(tick.frame) << when;
    const Frame expected = expected_frame(shared);
    EXPECT_EQ(*tick.frame, expected) << when;
    const model::Project project = (*shared.state.lock()).rig.project;
    EXPECT_EQ(build_preview(*tick.frame, *tick.preview_layout), build_preview(expected, project))
        << when;
}

// A fixture leaves universe 1 for universe 9: the tick that falls in the edit's build still
// sends the old rig whole, and the first tick after the edit returns sends the new one, neither
// of them building anything on the output thread.
TEST(EditLiveRig, TicksSendTheOldRigUntilTheCommitAndTheNewOneRightAfterWithoutBuilding) {
    SharedOutput shared(warm_rig());
    int tick_builds = 0;
    SharedOutputExchange exchange(shared, [&] { ++tick_builds; });
    expect_tick_of_the_live_rig(shared, exchange, "before the edit");

    int edit_builds = 0;
    auto edited = edit_live_rig(shared.state, move_fixture(0, 9), [&] {
        ++edit_builds;
        const RenderedTick during = exchange.render_tick(0.025);
        ASSERT_TRUE(during.frame);
        EXPECT_EQ(during.frame->universes.count(1), 1u);
        EXPECT_EQ(during.frame->universes.count(9), 0u);
        expect_tick_of_the_live_rig(shared, exchange, "during the build");
    });
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->project.fixtures[0].patch->universe, 9);
    EXPECT_EQ(edit_builds, 1);

    const RenderedTick after = exchange.render_tick(0.025);
    ASSERT_TRUE(after.frame);
    EXPECT_EQ(after.frame->universes.count(1), 0u);
    EXPECT_EQ(after.frame->universes.count(9), 1u);
    expect_tick_of_the_live_rig(shared, exchange, "after the edit");
    EXPECT_EQ(tick_builds, 0);
}

// How many of its parts the live cache shares with `before`.
int parts_taken_over(SharedOutput& shared, const RenderCacheParts& before) {
    const RenderCacheParts now = (*shared.state.lock()).cache.reusable_parts();
    return int(now.blank == before.blank) + int(now.rainbow_offsets == before.rainbow_offsets);
}

// The cache an edit commits takes over the parts of the live one that come out the same: both
// for a move within a universe, the rainbow offsets alone for a move to a new universe, none
// for a longer strip in a new universe. Its frames are those of a fresh render either way.
TEST(EditLiveRig, TheCacheOfAnEditTakesOverTheUnchangedPartsOfTheLiveOne) {
    struct Case {
        std::string what;
        RigEdit edit;
        int taken_over;
    };
    const Case cases[] = {
        {"move within its universe",
         [](Rig& rig) -> std::optional<std::string> {
             rig.project.fixtures[0].patch->address = 2;
             return std::nullopt;
         },
         2},
        {"move to a new universe", move_fixture(0, 9), 1},
        {"longer, in a new universe",
         [](Rig& rig) -> std::optional<std::string> {
             rig.project.fixtures[0].patch->universe = 9;
             std::get<model::StripShape>(
                 std::get<model::PixelBody>(rig.project.fixtures[0].body).shape)
                 .count = 171;
             return std::nullopt;
         },
         0},
    };
    for (const Case& c : cases) {
        SharedOutput shared(warm_rig());
        const RenderCacheParts before = (*shared.state.lock()).cache.reusable_parts();
        ASSERT_TRUE(before.blank && before.rainbow_offsets) << c.what;
        ASSERT_TRUE(edit_live_rig(shared.state, c.edit)) << c.what;
        EXPECT_EQ(parts_taken_over(shared, before), c.taken_over) << c.what;
        SharedOutputExchange exchange(shared);
        expect_tick_of_the_live_rig(shared, exchange, c.what);
    }
}

// Only an edit of what the output reads builds, and a cold cache is warmed by any edit while a
// source reads it; with the source off a cold cache stays cold, a warm one is kept warm. A
// failed edit changes nothing.
TEST(EditLiveRig, BuildsOnlyWhenTheOutputInputsChangeOrTheCacheIsCold) {
    const RigEdit rename = [](Rig& rig) -> std::optional<std::string> {
        rig.project.fixtures[1].name = "Renamed";
        return std::nullopt;
    };
    struct Case {
        std::string name;
        bool cold;
        bool source_on;
        RigEdit edit;
        int builds;
    };
    const Case cases[] = {
        {"rename", false, true, rename, 0},
        {"speed", false, true,
         [](Rig& rig) -> std::optional<std::string> {
             rig.speed = 2.0f;
             return std::nullopt;
         },
         0},
        {"repatch", false, true, move_fixture(1, 7), 1},
        {"colour order", false, true,
         [](Rig& rig) -> std::optional<std::string> {
             std::get<model::PixelBody>(rig.project.fixtures[0].body).color_order =
                 model::ColorOrder::grb;
             return std::nullopt;
         },
         1},
        {"rename of a rig with a cold cache", true, true, rename, 1},
        {"repatch with the source off", false, false, move_fixture(1, 7), 1},
        {"rename with the source off and a cold cache", true, false, rename, 0},
        {"repatch with the source off and a cold cache", true, false, move_fixture(1, 7), 0},
    };
    for (const Case& c : cases) {
        LiveState live = warm_rig();
        if (c.cold) {
            live.cache = RenderCache();
        }
        if (!c.source_on) {
            live.test.source = SourceOff{};
        }
        SharedOutput shared(std::move(live));
        int builds = 0;
        ASSERT_TRUE(edit_live_rig(shared.state, c.edit, [&] { ++builds; })) << c.name;
        EXPECT_EQ(builds, c.builds) << c.name;
        auto guard = shared.state.lock();
        EXPECT_EQ(guard->cache.is_current_for(guard->rig.project), !c.cold || c.source_on)
            << c.name;
        EXPECT_EQ(guard->rig_edits, 1u) << c.name;
    }

    SharedOutput shared(warm_rig());
    const Rig before = (*shared.state.lock()).rig;
    auto failed = edit_live_rig(shared.state, [](Rig& rig) -> std::optional<std::string> {
        rig.project.fixtures.clear();
        return "no such fixture";
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.message(), "no such fixture");
    auto guard = shared.state.lock();
    EXPECT_EQ(guard->rig, before);
    EXPECT_EQ(guard->rig_edits, 0u);
}

// Another edit that commits while this one builds: the cache built is for a rig that is gone,
// so the edit goes again on the rig as it is now, and the two edits both stand.
TEST(EditLiveRig, AnEditThatLandsDuringTheBuildMakesItGoAgainOnTheNewRig) {
    SharedOutput shared(warm_rig());
    int runs = 0;
    int builds = 0;
    const RigEdit move_a = [&](Rig& rig) -> std::optional<std::string> {
        ++runs;
        rig.project.fixtures[0].patch->universe = 9;
        return std::nullopt;
    };
    auto edited = edit_live_rig(shared.state, move_a, [&] {
        if (++builds == 1) {
            ASSERT_TRUE(edit_live_rig(shared.state, move_fixture(1, 8)));
        }
    });
    ASSERT_TRUE(edited);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(edited->project.fixtures[0].patch->universe, 9);
    EXPECT_EQ(edited->project.fixtures[1].patch->universe, 8);

    int tick_builds = 0;
    SharedOutputExchange exchange(shared, [&] { ++tick_builds; });
    expect_tick_of_the_live_rig(shared, exchange, "after both edits");
    EXPECT_EQ(tick_builds, 0);
    auto guard = shared.state.lock();
    EXPECT_EQ(guard->rig, *edited);
    EXPECT_EQ(guard->rig_edits, 2u);
}

// A frame turned on while the edit works on its copy, which found nothing on over a cold cache
// and so built nothing: the edit goes again, builds the cache of the new rig, and the frame is
// never on without it. A rename fits the cache the chase brought and lands as it is.
TEST(EditLiveRig, AFrameTurnedOnDuringTheEditMakesItGoAgainWithItsCache) {
    struct Case {
        std::string what;
        RigEdit edit;
        int runs;
        int builds;
    };
    const Case cases[] = {
        {"repatch", move_fixture(0, 9), 2, 1},
        {"rename",
         [](Rig& rig) -> std::optional<std::string> {
             rig.project.fixtures[0].name = "Renamed";
             return std::nullopt;
         },
         1, 0},
    };
    for (const Case& c : cases) {
        LiveState live = warm_rig();
        live.test.source = SourceOff{};
        live.cache = RenderCache();
        SharedOutput shared(std::move(live));
        int runs = 0;
        int builds = 0;
        auto edited = edit_live_rig(
            shared.state,
            [&](Rig& rig) -> std::optional<std::string> {
                if (++runs == 1) {
                    // A chase turned on from elsewhere, over a cache it builds for the old rig.
                    auto on = shared.state.lock();
                    on->test.source = SourceChase{ChaseKind::white};
                    on->cache = RenderCache::built_for(on->rig.project);
                }
                return c.edit(rig);
            },
            [&] { ++builds; });
        ASSERT_TRUE(edited) << c.what;
        EXPECT_EQ(runs, c.runs) << c.what;
        EXPECT_EQ(builds, c.builds) << c.what;
        int tick_builds = 0;
        SharedOutputExchange exchange(shared, [&] { ++tick_builds; });
        expect_tick_of_the_live_rig(shared, exchange, c.what);
        EXPECT_EQ(tick_builds, 0) << c.what;
    }
}

}  // namespace
}  // namespace quillmark
