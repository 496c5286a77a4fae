#include "quillmark/change_test_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "driver_rigs.hpp"
#include "quillmark/edit_live_rig.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;

// Two strips and a dimmer on universes 1-3 with nothing on, the cache as setup leaves it (cold)
// or as the output leaves it once it has rendered a frame (warm).
LiveState rig(bool warm) {
    LiveState live = live_with(
        {at(strip(1, "A", 170), 1, 1), at(strip(2, "B", 170), 2, 1), at(dimmer(3, "D"), 3, 1)});
    if (warm) {
        live.cache = RenderCache::built_for(live.rig.project);
    }
    return live;
}

TestChange set_source(Source source) {
    return [=](const Rig&, RigTestState& test) -> std::optional<std::string> {
        test.source = source;
        return std::nullopt;
    };
}

// The frame a fresh render gives for the live state as it is now.
Frame expected_frame(SharedOutput& shared) {
    LiveState copy = *shared.state.lock();
    return render_frame(copy, 0.0)->frame;
}

// A change that turns on a frame over a cold cache builds it, with the output seeing the state
// as it was until the cache is in; the output then renders the new state without building. A
// change that turns on nothing, or finds the cache warm, builds nothing, nor does a failed one.
TEST(ChangeTestState, AChangeThatTurnsOnAFrameOverAColdCacheBuildsItFirst) {
    struct Case {
        std::string what;
        bool warm;
        TestChange change;
        int builds;
        bool frame;
    };
    const Case cases[] = {
        {"a chase, cold", false, set_source(SourceChase{ChaseKind::rainbow}), 1, true},
        {"the check, cold", false, set_source(SourceCheck{}), 1, true},
        {"a held level, cold", false,
         [](const Rig&, RigTestState& test) -> std::optional<std::string> {
             test.held.set(ChannelAddress{9, 1}, 255);
             return std::nullopt;
         },
         1, true},
        {"a chase, warm", true, set_source(SourceChase{ChaseKind::white}), 0, true},
        {"off, cold", false, set_source(SourceOff{}), 0, false},
        {"the check's level with nothing on, cold", false,
         [](const Rig&, RigTestState& test) -> std::optional<std::string> {
             test.check.level = 50.0f;
             return std::nullopt;
         },
         0, false},
        {"a failed change, cold", false,
         [](const Rig&, RigTestState&) -> std::optional<std::string> { return "no such channel"; },
         0, false},
    };
    for (const Case& c : cases) {
        SharedOutput shared(rig(c.warm));
        int tick_builds = 0;
        SharedOutputExchange exchange(shared, [&] { ++tick_builds; });
        int builds = 0;
        const auto failure = change_test_state(shared.state, c.change, [&] {
            ++builds;
            EXPECT_FALSE(exchange.render_tick(0.025).frame) << c.what << ": during the build";
        });
        EXPECT_EQ(builds, c.builds) << c.what;
        const RenderedTick tick = exchange.render_tick(0.025);
        EXPECT_EQ(static_cast<bool>(tick.frame), c.frame) << c.what;
        if (tick.frame) {
            EXPECT_EQ(*tick.frame, expected_frame(shared)) << c.what;
        }
        EXPECT_EQ(tick_builds, 0) << c.what;
        EXPECT_EQ(failure.has_value(), c.what == "a failed change, cold") << c.what;
    }
}

RigEdit move_first_to(std::uint16_t universe) {
    return [=](Rig& rig) -> std::optional<std::string> {
        rig.project.fixtures[0].patch->universe = universe;
        return std::nullopt;
    };
}

// A rig edit that lands during the build leaves the cache built for a rig that is gone: the
// cache is built again for the new rig before the change lands, so the output renders the new
// rig whole without building. Edits that keep overtaking the build only make the change build
// under the lock in the end.
TEST(ChangeTestState, ARigEditDuringTheBuildBuildsAgainForTheNewRig) {
    struct Case {
        std::string what;
        int overtaking;  // builds that an edit overtakes
        int builds;      // builds with no lock held
    };
    const Case cases[] = {
        {"one edit", 1, 2},
        {"an edit after every build", 100, 3},
    };
    for (const Case& c : cases) {
        SharedOutput shared(rig(false));
        int builds = 0;
        const auto failure =
            change_test_state(shared.state, set_source(SourceChase{ChaseKind::rgbw}), [&] {
                if (builds++ < c.overtaking) {
                    ASSERT_TRUE(edit_live_rig(shared.state, move_first_to(10 + builds)));
                }
            });
        EXPECT_FALSE(failure) << c.what;
        EXPECT_EQ(builds, c.builds) << c.what;
        EXPECT_EQ((*shared.state.lock()).test.source, Source{SourceChase{ChaseKind::rgbw}});
        int tick_builds = 0;
        SharedOutputExchange exchange(shared, [&] { ++tick_builds; });
        const RenderedTick tick = exchange.render_tick(0.025);
        ASSERT_TRUE(tick.frame) << c.what;
        EXPECT_EQ(tick.frame->universes.count(10 + std::min(c.overtaking, c.builds)), 1u) << c.what;
        EXPECT_EQ(*tick.frame, expected_frame(shared)) << c.what;
        EXPECT_EQ(tick_builds, 0) << c.what;
    }
}

}  // namespace
}  // namespace quillmark
