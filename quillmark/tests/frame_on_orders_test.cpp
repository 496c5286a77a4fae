// No tick without its frame: whatever order the test changes, rig edits and settings come in,
// and whatever lands while one of them builds its cache with no lock held, a state that renders
// a frame holds a cache built for its rig, so the output's next tick sends that frame without
// building one on its own thread.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver_rigs.hpp"
#include "quillmark/change_test_state.hpp"
#include "quillmark/edit_live_rig.hpp"
#include "quillmark/keypad_holds.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark {
namespace {

using namespace quillmark::test;

// The shared record with the output's side of it, ticked by hand.
struct World {
    explicit World(LiveState live)
        : shared(std::make_shared<SharedOutput>(std::move(live))),
          exchange(*shared, [this] { ++tick_builds; }) {}

    std::shared_ptr<SharedOutput> shared;
    int tick_builds = 0;
    SharedOutputExchange exchange;
    std::unique_ptr<OutputBlackout> blackout;  // one on its way, not yet run
    std::optional<std::string> broken;         // what the first failed check saw, and when
};

// What the next tick does against what it must do; none when it sends what is on (nothing while
// a Blackout waits) through the cache the commands put in.
std::optional<std::string> tick_problem(World& world) {
    LiveState copy;
    bool on = false;
    bool fits = false;
    {
        auto live = world.shared->state.lock();
        on = renders_a_frame(*live);
        fits = live->cache.is_current_for(live->rig.project);
        copy = *live;
    }
    if (on && !fits) {
        return "a frame is on without its cache";
    }
    const int builds = world.tick_builds;
    const RenderedTick tick = world.exchange.render_tick(0.0);
    if (world.tick_builds != builds) {
        return "the tick built the cache";
    }
    const bool lit = on && !world.blackout;
    if (static_cast<bool>(tick.frame) != lit) {
        return lit ? "no frame while one is on" : "a frame while none may be sent";
    }
    if (tick.frame && *tick.frame != render_frame(copy, 0.0)->frame) {
        return "a frame that is not the state's";
    }
    return std::nullopt;
}

void check(World& world, const std::string& when) {
    if (world.broken) {
        return;
    }
    if (auto problem = tick_problem(world)) {
        world.broken = *problem + " " + when;
    }
}

void test_change(World& world, const std::function<void(RigTestState&)>& change,
                 const std::function<void()>& during_build = {}) {
    const auto failure = change_test_state(
        world.shared->state,
        [&](const Rig&, RigTestState& test) -> std::optional<std::string> {
            change(test);
            return std::nullopt;
        },
        [&] {
            check(world, "during a test change's build");
            if (during_build) {
                during_build();
            }
        });
    EXPECT_FALSE(failure);
}

void rig_edit(World& world, const std::function<void(Rig&)>& edit,
              const std::function<void()>& during_build = {}) {
    const auto committed = edit_live_rig(
        world.shared->state,
        [&](Rig& rig) -> std::optional<std::string> {
            edit(rig);
            return std::nullopt;
        },
        [&] {
            check(world, "during a rig edit's build");
            if (during_build) {
                during_build();
            }
        });
    EXPECT_TRUE(committed);
}

// The changes the commands make, each undone by doing it again where it toggles.
void start_chase(RigTestState& test, ChaseKind kind) {
    const Source source = SourceChase{kind};
    if (source != test.source) {
        test.chase_phase = 0.0;
    }
    test.source = source;
}
void hold_level(RigTestState& test) {
    test.held.set(ChannelAddress{1, 5}, 200);
}
void repatch(Rig& rig) {
    auto& patch = rig.project.fixtures[0].patch;
    patch->universe = patch->universe == 1 ? 9 : 1;
}
void resize(Rig& rig) {
    auto& shape =
        std::get<model::StripShape>(std::get<model::PixelBody>(rig.project.fixtures[0].body).shape);
    shape.count = shape.count == 8 ? 12 : 8;
}
void arrive_blackout(World& world) {
    if (!world.blackout) {
        world.blackout = std::make_unique<OutputBlackout>(world.shared);
    }
}
void run_blackout(World& world) {
    arrive_blackout(world);
    test_change(world, [](RigTestState& test) {
        test.source = SourceOff{};
        release_holds(test);
    });
    world.blackout.reset();  // its answer
}

// The first call runs `action`; the builds after it find nothing new landing.
std::function<void()> once(std::function<void()> action) {
    return [action = std::move(action), done = false]() mutable {
        if (!std::exchange(done, true)) {
            action();
        }
    };
}

struct Step {
    const char* name;
    std::function<void(World&)> run;
    bool turns_on = false;  // turns on a frame, or does so in the midst of an edit
};

const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"white chase",
         [](World& w) {
             test_change(w, [](RigTestState& t) { start_chase(t, ChaseKind::white); });
         },
         true},
        {"rgbw chase",
         [](World& w) { test_change(w, [](RigTestState& t) { start_chase(t, ChaseKind::rgbw); }); },
         true},
        {"the check",
         [](World& w) { test_change(w, [](RigTestState& t) { t.source = SourceCheck{}; }); }, true},
        {"a keypad line", [](World& w) { test_change(w, hold_level); }, true},
        {"source off",
         [](World& w) { test_change(w, [](RigTestState& t) { t.source = SourceOff{}; }); }},
        {"keypad clear",
         [](World& w) { test_change(w, [](RigTestState& t) { release_holds(t); }); }},
        {"a Blackout arrives", arrive_blackout},
        {"a Blackout runs", run_blackout},
        {"a repatch", [](World& w) { rig_edit(w, repatch); }},
        {"an unpatch or patch",
         [](World& w) {
             rig_edit(w, [](Rig& rig) {
                 auto& patch = rig.project.fixtures[1].patch;
                 patch = patch ? std::nullopt : std::optional(model::Patch{std::nullopt, 2, 1});
             });
         }},
        {"a resize", [](World& w) { rig_edit(w, resize); }},
        {"an added strip",
         [](World& w) {
             rig_edit(w, [](Rig& rig) { rig.project.fixtures.push_back(strip(9, "New", 4)); });
         }},
        {"output_set",
         [](World& w) {
             rig_edit(
                 w, [](Rig& rig) { rig.output.priority = rig.output.priority == 100 ? 50 : 100; });
         }},
        {"speed_set",
         [](World& w) {
             rig_edit(w, [](Rig& rig) { rig.speed = rig.speed == 1.0f ? 2.0f : 1.0f; });
         }},
        {"a rename",
         [](World& w) { rig_edit(w, [](Rig& rig) { rig.project.fixtures[0].name += "'"; }); }},
        {"a chase with a repatch landing in its build",
         [](World& w) {
             test_change(
                 w, [](RigTestState& t) { start_chase(t, ChaseKind::white); },
                 once([&w] { rig_edit(w, repatch); }));
         },
         true},
        {"a keypad line with a resize landing in its build",
         [](World& w) { test_change(w, hold_level, once([&w] { rig_edit(w, resize); })); }, true},
        {"a repatch with a chase turned on while it edits its copy",
         [](World& w) {
             rig_edit(w, [&w](Rig& rig) {
                 test_change(w, [](RigTestState& t) { start_chase(t, ChaseKind::rgbw); });
                 repatch(rig);
             });
         },
         true},
        {"a resize with a Blackout arriving in its build",
         [](World& w) { rig_edit(w, resize, [&w] { arrive_blackout(w); }); }},
    };
    return all;
}

// As setup leaves it (cold, nothing on), or as a run leaves it with a chase going (warm).
LiveState start(bool chasing) {
    LiveState live = live_with({at(strip(1, "A", 8, model::ColorOrder::rgbw), 1, 1),
                                at(strip(2, "B", 8), 2, 1), at(dimmer(3, "D"), 3, 1)});
    if (chasing) {
        live.test.source = SourceChase{ChaseKind::white};
        live.cache = RenderCache::built_for(live.rig.project);
    }
    return live;
}

// The order's first failure, if any; a Blackout still on its way at the end runs then.
std::optional<std::string> run_order(bool chasing, const std::vector<const Step*>& order) {
    World world(start(chasing));
    std::string done = chasing ? "a chase running" : "start-up";
    check(world, "at " + done);
    for (const Step* step : order) {
        done += ", " + std::string(step->name);
        step->run(world);
        check(world, "after " + done);
    }
    if (world.blackout) {
        run_blackout(world);
        check(world, "after " + done + ", the Blackout run");
    }
    return world.broken;
}

// Every two steps in either order, and every step that turns a frame on between every two
// others, from start-up and from a running chase.
TEST(FrameOnOrders, NoTickWithoutItsFrame) {
    std::vector<std::vector<const Step*>> orders;
    for (const Step& first : steps()) {
        orders.push_back({&first});
        for (const Step& second : steps()) {
            orders.push_back({&first, &second});
            if (!second.turns_on) {
                continue;
            }
            for (const Step& third : steps()) {
                orders.push_back({&first, &second, &third});
            }
        }
    }
    std::size_t broken = 0;
    std::set<std::string> seen;  // an order's steps up to where it broke
    for (const bool chasing : {false, true}) {
        for (const auto& order : orders) {
            if (auto problem = run_order(chasing, order)) {
                ++broken;
                seen.insert(*problem);
            }
        }
    }
    std::string shown;
    for (auto it = seen.begin(); it != seen.end() && shown.size() < 2000; ++it) {
        shown += "\n  " + *it;
    }
    EXPECT_EQ(broken, 0u) << "orders broke the rule, such as:" << shown;
}

}  // namespace
}  // namespace quillmark
