#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>

#include "driver_rigs.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;
using namespace std::chrono_literals;

LiveState chase_rig() {
    LiveState live = live_with(
        {at(strip(1, "A", 170), 1, 1), at(strip(2, "B", 170), 2, 1), at(dimmer(3, "D"), 3, 1)});
    live.test.source = SourceChase{ChaseKind::rgbw};
    return live;
}

// Edits the live state from another thread, which gets the state mutex only when no one holds
// it; fails the test when it cannot within a generous bound.
void edit_from_another_thread(SharedOutput& shared, std::function<void(LiveState&)> edit) {
    auto done = std::async(std::launch::async, [&] {
        auto live = shared.state.lock();
        edit(*live);
    });
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready) << "the state mutex was held";
    done.get();
}

// The frame a fresh render gives for the live state as it is now (the chase stands at phase 0).
Frame expected_frame(SharedOutput& shared) {
    LiveState copy = *shared.state.lock();
    return render_frame(copy, 0.0)->frame;
}

TEST(SharedOutputExchange, ARenameBuildsNothing) {
    SharedOutput shared(chase_rig());
    int builds = 0;
    SharedOutputExchange exchange(shared, [&] { ++builds; });
    const RenderedTick first = exchange.render_tick(0.0);
    EXPECT_EQ(builds, 1);
    for (int tick = 0; tick < 3; ++tick) {
        (*shared.state.lock()).rig.project.fixtures[tick % 3].name =
            "Renamed " + std::to_string(tick);
        const RenderedTick next = exchange.render_tick(0.0);
        ASSERT_TRUE(next.frame);
        EXPECT_EQ(*next.frame, expected_frame(shared));
        EXPECT_EQ(next.preview_layout, first.preview_layout);
    }
    EXPECT_EQ(builds, 1);
}

// A cache the output thread builds for a rig edited under the lock takes over the blank frame
// and the rainbow offsets of the one it replaces when they come out the same.
TEST(SharedOutputExchange, ABuildTakesOverTheUnchangedPartsOfTheCacheItReplaces) {
    SharedOutput shared(chase_rig());
    int builds = 0;
    SharedOutputExchange exchange(shared, [&] { ++builds; });
    ASSERT_TRUE(exchange.render_tick(0.0).frame);
    const RenderCacheParts before = (*shared.state.lock()).cache.reusable_parts();
    ASSERT_TRUE(before.blank && before.rainbow_offsets);
    (*shared.state.lock()).rig.project.fixtures[0].patch->address = 2;
    const RenderedTick tick = exchange.render_tick(0.0);
    ASSERT_TRUE(tick.frame);
    EXPECT_EQ(*tick.frame, expected_frame(shared));
    EXPECT_EQ(builds, 2);
    const RenderCacheParts after = (*shared.state.lock()).cache.reusable_parts();
    EXPECT_EQ(
        int(after.blank == before.blank) + int(after.rainbow_offsets == before.rainbow_offsets), 2);
}

// A repatch is built from a copy with the lock let go; an edit that lands during the build
// makes the tick build again, so the frame always shows the state of the moment it is rendered.
TEST(SharedOutputExchange, BuildsWithTheLockLetGoAndNeverSendsAMixedFrame) {
    struct Case {
        int edits_during_builds;
        int builds;
    };
    // Edits keep overtaking the build: after three builds the tick builds under the lock.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{5, 3}}) {
        SharedOutput shared(chase_rig());
        int builds = 0;
        std::uint16_t universe = 10;
        SharedOutputExchange exchange(shared, [&] {
            if (builds++ < c.edits_during_builds) {
                edit_from_another_thread(shared, [&](LiveState& live) {
                    live.rig.project.fixtures[0].patch->universe = ++universe;
                });
            }
        });
        const RenderedTick tick = exchange.render_tick(0.0);
        EXPECT_EQ(builds, c.builds) << c.edits_during_builds;
        ASSERT_TRUE(tick.frame);
        const Frame expected = expected_frame(shared);
        EXPECT_EQ(*tick.frame, expected) << c.edits_during_builds;
        const model::Project project = (*shared.state.lock()).rig.project;
        EXPECT_EQ(build_preview(*tick.frame, *tick.preview_layout),
                  build_preview(expected, project));
    }
}

TEST(SharedOutputExchange, TheViewGetsTheLockWhileATickBuilds) {
    SharedOutput shared(chase_rig());
    bool looked = false;
    SharedOutputExchange exchange(shared, [&] {
        edit_from_another_thread(shared, [&](LiveState& live) {
            looked = true;
            EXPECT_EQ(live.rig.project.fixtures.size(), 3u);
        });
    });
    ASSERT_TRUE(exchange.render_tick(0.0).frame);
    EXPECT_TRUE(looked);
}

TEST(SharedOutputExchange, TicksWithoutAFrameTakeTwoBlankPreviewsInTurn) {
    LiveState live = chase_rig();
    live.test.source = SourceOff{};
    SharedOutput shared(std::move(live));
    SharedOutputExchange exchange(shared);
    std::set<const std::uint8_t*> buffers;
    auto idle_tick = [&](std::size_t bytes) {
        RenderedTick tick = exchange.render_tick(0.025);
        EXPECT_FALSE(tick.frame);
        EXPECT_EQ(tick.preview, std::vector<std::uint8_t>(bytes, 0));
        buffers.insert(tick.preview.data());
        PublishedTick published;
        published.preview = std::move(tick.preview);
        exchange.publish_tick(std::move(published));
        EXPECT_EQ((*shared.status.lock()).preview, std::vector<std::uint8_t>(bytes, 0));
    };
    for (int tick = 0; tick < 6; ++tick) {
        idle_tick(3 * 341);
    }
    EXPECT_EQ(buffers.size(), 2u);

    // A frame in between, then fewer pixels: blanks of the new size, again two in turn.
    (*shared.state.lock()).test.held.set(ChannelAddress{1, 1}, 255);
    ASSERT_TRUE(exchange.render_tick(0.025).frame);
    exchange.publish_tick(PublishedTick{});
    (*shared.state.lock()).test.held.clear();
    (*shared.state.lock()).rig.project.fixtures.pop_back();
    idle_tick(3 * 340);
    buffers.clear();
    for (int tick = 0; tick < 6; ++tick) {
        idle_tick(3 * 340);
    }
    EXPECT_EQ(buffers.size(), 2u);
}

// A Blackout on its way holds every tick dark, whatever the state asks for meanwhile, until the
// last one waiting has run; the preview is blank meanwhile and the chase stands still.
TEST(SharedOutputExchange, NoFrameWhileABlackoutWaits) {
    auto shared = std::make_shared<SharedOutput>(chase_rig());
    SharedOutputExchange exchange(*shared);
    ASSERT_TRUE(exchange.render_tick(0.025).frame);
    const double phase = (*shared->state.lock()).test.chase_phase;

    auto first = std::make_unique<OutputBlackout>(shared);
    auto second = std::make_unique<OutputBlackout>(shared);
    // A keypad line that ran before the Blackout keeps its hold, but lights nothing.
    (*shared->state.lock()).test.held.set(ChannelAddress{1, 1}, 255);
    for (int tick = 0; tick < 2; ++tick) {
        const RenderedTick dark = exchange.render_tick(0.025);
        EXPECT_FALSE(dark.frame);
        EXPECT_FALSE(dark.check);
        EXPECT_EQ(dark.preview, std::vector<std::uint8_t>(3 * 341, 0));
        exchange.publish_tick(PublishedTick{});
        first.reset();  // one of two has run: still dark
    }
    EXPECT_EQ((*shared->state.lock()).test.chase_phase, phase);
    EXPECT_EQ((*shared->state.lock()).test.held.get(ChannelAddress{1, 1}), 255);

    second.reset();
    const RenderedTick lit = exchange.render_tick(0.0);
    ASSERT_TRUE(lit.frame);
    EXPECT_EQ(*lit.frame, expected_frame(*shared));
}

}  // namespace
}  // namespace quillmark
