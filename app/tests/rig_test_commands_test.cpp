/*
 * Tests the rig-test commands through the core fixture, each case on a Core built from
 * std::nullopt. core.view runs a command by name with JSON arguments, core.send gives back its
 * Answer, and core.edit changes LiveState directly to set up a case. The later tests split a
 * command into its arrival (on_command_arrival) and its turn on the loop (dispatch_command). They
 * read a SharedOutputExchange whose render_tick shows whether a frame would go out and whether the
 * tick had to build the frame cache.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core_fixture.hpp"
#include "quillmark/app/command_arrival.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig_test_state.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark::app {
namespace {

using testing::Core;

// Builds the error Answer that a failing command is expected to return, so a comparison checks
// both kind and text.
Answer error(std::string text) {
    return Answer{Answer::Kind::error, std::move(text)};
}

// Writes chase_phase through an edit, so a later check can tell whether the command reset it to
// 0.0 or kept it.
void set_phase(Core& core, double phase) {
    core.edit([phase](LiveState& live) { live.test.chase_phase = phase; });
}

TEST(SourceSet, RestartsOnlyANewlyChosenChase) {
    struct Step {
        const char* source;
        Source stored;
        bool phase_kept;
    };
    // Steps run in order on one core, so each phase_kept depends on the source the step before
    // left. The second white keeps 3.0 because white is already running, and the array-form
    // rainbow after check resets to 0.0 because a chase is newly chosen. The cases also show that
    // key order, an extra key, a two-element array and single-key maps for tag and content all
    // read as the same source.
    const Step steps[] = {
        {R"({"type":"chase","chase":"white"})", SourceChase{ChaseKind::white}, false},
        {R"({"chase":"white","type":"chase","extra":1})", SourceChase{ChaseKind::white}, true},
        {R"({"type":"chase","chase":"rainbow"})", SourceChase{ChaseKind::rainbow}, false},
        {R"({"type":"check"})", SourceCheck{}, true},
        {R"(["chase","rainbow"])", SourceChase{ChaseKind::rainbow}, false},
        {R"({"type":"off","chase":null})", SourceOff{}, true},
        {R"({"type":{"chase":null},"chase":{"rainbow":null}})", SourceChase{ChaseKind::rainbow},
         false},
    };
    Core core(std::nullopt);
    for (const Step& step : steps) {
        // Phase goes back to 3.0 before every step, so a reset always shows as 0.0 whatever the
        // step before did.
        set_phase(core, 3.0);
        core.view("source_set", std::string("{\"source\":") + step.source + "}");
        EXPECT_EQ(core.live().test.source, step.stored) << step.source;
        EXPECT_EQ(core.live().test.chase_phase, step.phase_kept ? 3.0 : 0.0) << step.source;
    }
}

TEST(SourceSet, ReaderFailures) {
    const std::pair<const char*, const char*> cases[] = {
        {"null", "invalid type: unit value, expected adjacently tagged enum Source"},
        {R"({"chase":"white"})", "missing field `type`"},
        {R"({"type":"chase"})", "missing field `chase`"},
        {R"({"type":"strobe"})",
         "unknown variant `strobe`, expected one of `off`, `chase`, `check`"},
        {R"({"type":"off","chase":"white"})",
         "invalid type: string \"white\", expected unit variant Source::Off"},
        {R"({"type":"check","chase":true})",
         "invalid type: boolean `true`, expected unit variant Source::Check"},
        {R"({"type":{"off":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"type":{}})", "invalid value: map, expected map with a single key"},
        {R"({"type":7})", "invalid type: integer `7`, expected string or map"},
        {R"({"type":"chase","chase":"blue"})",
         "unknown variant `blue`, expected one of `white`, `rgbw`, `rainbow`"},
        {"[]", "invalid length 0, expected adjacently tagged enum Source"},
        {R"(["off"])", "invalid length 1, expected adjacently tagged enum Source"},
        {R"([{"off":null},null])", "invalid type: map, expected variant identifier"},
        {R"(["off",null,1])", "invalid length 3, expected fewer elements in array"},
    };
    // Every malformed source must come back as one error: the fixed prefix naming the argument and
    // command, then the reader's own reason.
    for (const auto& [source, reason] : cases) {
        // A fresh core per case, so no earlier case's state can change the answer.
        Core core(std::nullopt);
        EXPECT_EQ(core.send("source_set", std::string("{\"source\":") + source + "}"),
                  error(std::string("invalid args `source` for command `source_set`: ") + reason))
            << source;
    }
}

TEST(CheckSet, BringsTheCheckIntoRangeAndStartsIt) {
    struct Case {
        const char* check;
        Check stored;
    };
    // Check's fields run mode, color, level, pixel, universe, address. In the first case, level
    // 150 becomes 100, universe 0 becomes 1 and address 600 becomes 512. In the second, level -5
    // becomes 0, universe 64000 becomes 63999 and address 0 becomes 1, while the largest pixel
    // number is stored unchanged. The array form takes the fields in that same order.
    const Case cases[] = {
        {R"({"address":600,"color":"red","level":150,"mode":"channel","pixel":9,"universe":0})",
         Check{CheckMode::channel, CheckColor::red, 100.0f, 9, 1, 512}},
        {R"({"mode":"pixel","color":{"white":null},"level":-5,"pixel":18446744073709551615,"universe":64000,"address":0})",
         Check{CheckMode::pixel, CheckColor::white, 0.0f, 18446744073709551615u, 63999, 1}},
        {R"(["pixel","all",55.5,3,7,100])",
         Check{CheckMode::pixel, CheckColor::all, 55.5f, 3, 7, 100}},
    };
    for (const Case& c : cases) {
        Core core(std::nullopt);
        // Phase 2.0 must survive: starting a check switches the source but does not restart the
        // chase phase.
        set_phase(core, 2.0);
        core.view("check_set", std::string("{\"check\":") + c.check + "}");
        EXPECT_EQ(core.live().test.check, c.stored) << c.check;
        EXPECT_EQ(core.live().test.source, Source{SourceCheck{}});
        EXPECT_EQ(core.live().test.chase_phase, 2.0);
    }
}

TEST(CheckSet, ReaderFailures) {
    // Each field is required, and the reader holds pixel to a non-negative integer, universe to
    // u16 (70000 is out), level to a number, and the array form to exactly six elements.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"mode":"pixel","color":"all","level":1,"pixel":0,"universe":1})",
         "missing field `address`"},
        {R"({"color":"all","level":1,"pixel":0,"universe":1})", "missing field `mode`"},
        {R"({"mode":"pixel","color":"all","level":1,"pixel":-1,"universe":1,"address":1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"mode":"pixel","color":"all","level":1,"pixel":1.5,"universe":1,"address":1})",
         "invalid type: floating point `1.5`, expected usize"},
        {R"({"mode":"pixel","color":"all","level":1,"pixel":0,"universe":70000,"address":1})",
         "invalid value: integer `70000`, expected u16"},
        {R"({"mode":"pixel","color":"all","level":"x","pixel":0,"universe":1,"address":1})",
         "invalid type: string \"x\", expected f32"},
        {"7", "invalid type: integer `7`, expected struct Check"},
        {R"(["pixel","all",1])", "invalid length 3, expected struct Check with 6 elements"},
        {R"(["pixel","all",1,0,1,1,0])", "invalid length 7, expected fewer elements in array"},
    };
    for (const auto& [check, reason] : cases) {
        Core core(std::nullopt);
        EXPECT_EQ(core.send("check_set", std::string("{\"check\":") + check + "}"),
                  error(std::string("invalid args `check` for command `check_set`: ") + reason))
            << check;
    }
}

TEST(CheckStep, StartsTheCheckFirstThenStepsAndWraps) {
    Core core(std::nullopt);
    // A three-pixel strip, so valid check pixels are 0 to 2.
    core.view("fixture_add", R"({"dimmer":false,"count":3})");
    const std::string id = varnel::model::format_id(core.live().rig.project.fixtures[0].id);
    core.view("fixtures_patch", "{\"ids\":[\"" + id + "\"],\"universe\":1,\"address\":1}");
    // Pixel 2 is the strip's last, so stepping forward from it has to wrap.
    core.edit([](LiveState& live) { live.test.check.pixel = 2; });

    // The first step only switches the source to the check; the pixel stays at 2.
    core.view("check_step", R"({"forward":true})");
    EXPECT_EQ(core.live().test.source, Source{SourceCheck{}});
    EXPECT_EQ(core.live().test.check.pixel, 2u);
    // Now stepping moves: forward from 2 wraps to 0, and backward from 0 wraps back to 2.
    core.view("check_step", R"({"forward":true})");
    EXPECT_EQ(core.live().test.check.pixel, 0u);
    core.view("check_step", R"({"forward":false})");
    EXPECT_EQ(core.live().test.check.pixel, 2u);
}

TEST(Keypad, RunHoldsChannelsClearAndBlackoutRelease) {
    Core core(std::nullopt);
    // An empty line is refused with a hint rather than treated as a no-op.
    EXPECT_EQ(core.send("keypad_run", R"({"text":""})"),
              error("type a channel, such as 1/1, or @ and a level"));
    // Two channels, 2/3 and 2/4, are held; 50 percent is stored as 128, and the keypad's universe
    // follows the line's universe, 2.
    core.view("keypad_run", R"({"text":"2/3 thru 2/4 @ 50"})");
    RigTestState test = core.live().test;
    EXPECT_EQ(test.held.size(), 2u);
    EXPECT_EQ(test.held.get({2, 3}), std::optional<std::uint8_t>(128));
    EXPECT_EQ(test.keypad_universe, 2);

    // A chase is started first so the clear can be shown to leave the source alone.
    core.view("source_set", R"({"source":{"type":"chase","chase":"rgbw"}})");
    // Clear drops held levels and the last selection but keeps the source and keypad universe.
    core.view("keypad_clear");
    test = core.live().test;
    EXPECT_TRUE(test.held.empty());
    EXPECT_TRUE(test.last_selection.empty());
    EXPECT_EQ(test.source, Source{SourceChase{ChaseKind::rgbw}});
    EXPECT_EQ(test.keypad_universe, 2);
    // A second clear with nothing held or selected.
    core.view("keypad_clear");

    core.view("keypad_run", R"({"text":"1 @ full"})");
    // Blackout switches the source off and drops held levels; the following "@ 50" is refused
    // because no selection is left to apply it to.
    core.view("blackout");
    test = core.live().test;
    EXPECT_EQ(test.source, Source{SourceOff{}});
    EXPECT_TRUE(test.held.empty());
    EXPECT_EQ(core.send("keypad_run", R"({"text":"@ 50"})"),
              error("pick channels first, such as 1/1 thru 1/10 @ full"));
}

// Edits made with nothing on leave the frame cache cold. A command that turns on a frame builds
// it before it answers, so the output's first tick renders without building; one that turns on
// nothing leaves it cold.
TEST(TestCommands, ACommandThatTurnsOnAFrameBuildsTheCacheBeforeItAnswers) {
    struct Case {
        const char* name;
        const char* args;
        bool frame;
    };
    // frame says whether the command leaves something lit; Off, clear and Blackout turn nothing
    // on.
    const Case cases[] = {
        {"source_set", R"({"source":{"type":"chase","chase":"rainbow"}})", true},
        {"source_set", R"({"source":{"type":"check"}})", true},
        {"check_set",
         R"({"check":{"mode":"pixel","color":"all","level":100,"pixel":3,"universe":1,"address":1}})",
         true},
        {"check_step", R"({"forward":true})", true},
        {"keypad_run", R"({"text":"1/1 @ full"})", true},
        {"source_set", R"({"source":{"type":"off"}})", false},
        {"keypad_clear", "{}", false},
        {"blackout", "{}", false},
    };
    for (const Case& c : cases) {
        Core core(std::nullopt);
        // A 170-pixel strip and a dimmer are added, so a lit frame has real content to build.
        core.view("fixture_add", R"({"dimmer":false,"count":170})");
        core.view("fixture_add", R"({"dimmer":true,"count":null})");
        int tick_builds = 0;
        // The callback counts every cache build the tick itself does; the rule is that it stays at
        // zero.
        SharedOutputExchange output(*core.app().output.shared(), [&] { ++tick_builds; });
        core.view(c.name, c.args);
        {
            // Under the shared lock, the cache must be current for the rig's project exactly when
            // the command turned a frame on.
            auto live = core.app().output.shared()->state.lock();
            EXPECT_EQ(live->cache.is_current_for(live->rig.project), c.frame)
                << c.name << " " << c.args;
        }
        // A tick at 0.025 sends a frame only when one is on.
        EXPECT_EQ(static_cast<bool>(output.render_tick(0.025).frame), c.frame)
            << c.name << " " << c.args;
        EXPECT_EQ(tick_builds, 0) << c.name << " " << c.args;
    }
}

// Blackout darkens the output the moment it arrives, before the commands queued ahead of it
// have run; those that would light again are dropped in their turn. Once it has run, a command
// made after it lights again. Each of several Blackouts in a row holds the output dark.
TEST(Blackout, DarkFromItsArrivalAndLitAgainByACommandAfterIt) {
    Core core(std::nullopt);
    SharedOutputExchange output(*core.app().output.shared());
    std::vector<Answer> answers;
    std::deque<Request> queue;  // what the loop has waiting, in arrival order
    std::uint64_t made = 0;
    // Each arrival gets the next sequence number and the same value as its made time on one page,
    // so every later arrival counts as made after the earlier ones. Returning false means the
    // command was not finished at arrival and waits in the queue for its turn.
    auto arrive = [&](std::string name, std::string args = "{}") {
        Request request{std::move(name), Args{std::move(args), false},
                        Responder([&](Answer answer) { answers.push_back(std::move(answer)); }),
                        CommandStamp{"page", ++made, static_cast<std::int64_t>(made)}};
        EXPECT_FALSE(on_command_arrival(core.host, request, core.settings));
        queue.push_back(std::move(request));
    };
    // Runs the oldest waiting command, as the loop would, and requires the dispatch to succeed.
    auto run_next = [&] {
        ASSERT_TRUE(dispatch_command(core.host, queue.front(), core.settings));
        queue.pop_front();
    };
    auto lit = [&] { return static_cast<bool>(output.render_tick(0.025).frame); };

    // Start lit: a chase plus a held level, so the Blackout has something to darken.
    core.view("source_set", R"({"source":{"type":"chase","chase":"white"}})");
    core.view("keypad_run", R"({"text":"1/1 @ full"})");
    ASSERT_TRUE(lit());

    // Queue: a keypad line made before the Blackouts, two Blackouts, then a chase made after them.
    arrive("keypad_run", R"({"text":"2/1 @ 50"})");
    arrive("blackout");
    arrive("blackout");
    arrive("source_set", R"({"source":{"type":"chase","chase":"rgbw"}})");
    EXPECT_FALSE(lit()) << "dark as the Blackout arrives";
    run_next();  // the keypad line made before it
    // The keypad line was made before the Blackout, so its turn drops it and 2/1 is never held.
    EXPECT_EQ(core.live().test.held.get({2, 1}), std::nullopt);
    EXPECT_FALSE(lit()) << "a command made before the Blackout lights nothing";
    run_next();
    EXPECT_FALSE(lit()) << "the second Blackout has not run yet";
    run_next();
    EXPECT_EQ(core.live().test.source, Source{SourceOff{}});
    EXPECT_TRUE(core.live().test.held.empty());
    EXPECT_FALSE(lit());
    run_next();  // the chase started after the Blackouts
    EXPECT_TRUE(lit());
    // Four answers in queue order: the keypad line is dropped, and both Blackouts and the later
    // chase answer with JSON.
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].kind, Answer::Kind::dropped) << answers[0].body;
    for (std::size_t i = 1; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].kind, Answer::Kind::json) << answers[i].body;
    }
}

// The hold passes the Blackout's answer on whole, whatever its kind, and ends with it: an
// error (a Blackout that could not run) reaches the page unchanged, and the output shows what
// the state says again.
TEST(Blackout, ItsAnswerPassesOnUnchangedAndEndsTheHold) {
    Core core(std::nullopt);
    SharedOutputExchange output(*core.app().output.shared());
    auto lit = [&] { return static_cast<bool>(output.render_tick(0.025).frame); };
    core.view("keypad_run", R"({"text":"1/1 @ full"})");
    // One answer of each kind, including bytes with a zero in them, to show the hold passes any
    // body through untouched.
    const Answer answers[] = {
        {Answer::Kind::error, "state() called before manage() for quillmark_app_lib::App"},
        {Answer::Kind::json, R"({"source":{"type":"off"}})"},
        {Answer::Kind::bytes, std::string("\0\1", 2)},
    };
    for (const Answer& sent : answers) {
        std::optional<Answer> got;
        // A Request with no stamp, answered by hand below rather than dispatched.
        Request request{"blackout", Args{"{}", false},
                        Responder([&](Answer answer) { got = std::move(answer); })};
        EXPECT_FALSE(on_command_arrival(core.host, request, core.settings));
        EXPECT_FALSE(lit()) << "dark from the arrival";
        // Answering through the request's own responder is what ends the hold, with no dispatch at
        // all.
        request.responder.answer(sent);
        EXPECT_EQ(got, sent);
        EXPECT_TRUE(lit()) << "the hold ended with the answer";
    }
}

// No tick without its frame, command by command: from start-up (a strip and a dimmer patched
// with nothing on, the cache cold) every two commands in either order, and every command that
// turns a frame on between every two others. After each, a state with a frame on holds the cache
// of its rig and the next tick sends that frame without building it; while a Blackout waits,
// nothing is sent.
TEST(TestCommands, NoTickWithoutItsFrameInAnyOrder) {
    struct Step {
        const char* name;
        const char* args;
        bool turns_on;
    };
    // turns_on marks the commands expected to leave a frame on, so a third step after them tests
    // the frame's upkeep.
    const Step steps[] = {
        {"source_set", R"({"source":{"type":"chase","chase":"white"}})", true},
        {"source_set", R"({"source":{"type":"chase","chase":"rgbw"}})", true},
        {"check_set",
         R"({"check":{"mode":"channel","color":"all","level":50,"pixel":0,"universe":1,"address":4}})",
         true},
        {"check_step", R"({"forward":true})", true},
        {"keypad_run", R"({"text":"1/1 @ full"})", true},
        {"keypad_run", R"({"text":"5/7 @ 50"})", true},
        {"source_set", R"({"source":{"type":"off"}})", false},
        {"keypad_clear", "{}", false},
        {"blackout", "{}", false},
        {"fixtures_patch",
         R"({"ids":["00000000-0000-4000-8000-000000000001"],"universe":4,"address":1})", false},
        {"fixtures_unpatch", R"({"ids":["00000000-0000-4000-8000-000000000001"]})", false},
        {"fixture_update",
         R"({"fixture":{"id":"00000000-0000-4000-8000-000000000001","name":"A","body":{"type":"pixels","shape":{"shape":"strip","count":5,"pitch":1},"color_order":"rgb"}}})",
         false},
        {"fixture_add", R"({"dimmer":false,"count":4})", false},
        {"speed_set", R"({"speed":3})", false},
        {"output_set", R"({"output":{"sacn":true,"priority":50}})", false},
        {"state", "{}", false},
    };
    // Orders are every single step, every pair, and every triple whose middle step turns a frame
    // on. With 16 steps, six of which turn on, that is 16 × (1 + 16 + 6 × 16) = 1808 orders.
    std::vector<std::vector<const Step*>> orders;
    for (const Step& first : steps) {
        orders.push_back({&first});
        for (const Step& second : steps) {
            orders.push_back({&first, &second});
            if (second.turns_on) {
                for (const Step& third : steps) {
                    orders.push_back({&first, &second, &third});
                }
            }
        }
    }
    std::size_t broken = 0;
    std::set<std::string> seen;
    for (const auto& order : orders) {
        Core core(std::nullopt);
        // Each order starts from the same rig: an 8-pixel strip and a dimmer patched at universe 1
        // address 1, nothing on and the cache cold.
        core.view("fixture_add", R"({"dimmer":false,"count":8})");
        core.view("fixture_add", R"({"dimmer":true,"count":null})");
        core.view(
            "fixtures_patch",
            R"({"ids":["00000000-0000-4000-8000-000000000001","00000000-0000-4000-8000-000000000002"],"universe":1,"address":1})");
        int tick_builds = 0;
        SharedOutputExchange output(*core.app().output.shared(), [&] { ++tick_builds; });
        // True only between a Blackout's arrival and its dispatch, when no frame may be sent.
        bool dark = false;
        // The trail of commands run so far, so a failure names the order that caused it.
        std::string done = "start-up";
        // Checks the rule after each step. A frame that is on needs a current cache, and the tick
        // must not build one. A frame goes out exactly when one is on and no Blackout waits, and
        // it must equal what render_frame makes from the state.
        auto problem = [&]() -> std::optional<std::string> {
            LiveState copy;
            bool on = false;
            {
                auto live = core.app().output.shared()->state.lock();
                on = renders_a_frame(*live);
                if (on && !live->cache.is_current_for(live->rig.project)) {
                    return "a frame is on without its cache";
                }
                // The copy is taken under the same lock as the check, so the expected frame comes
                // from the state the tick reads.
                copy = *live;
            }
            // Time 0.0 matches the render_frame call below, so the two frames are comparable byte
            // for byte.
            const RenderedTick tick = output.render_tick(0.0);
            if (tick_builds != 0) {
                return "the tick built the cache";
            }
            if (static_cast<bool>(tick.frame) != (on && !dark)) {
                return on && !dark ? "no frame while one is on" : "a frame while none may be sent";
            }
            if (tick.frame && *tick.frame != render_frame(copy, 0.0)->frame) {
                return "a frame that is not the state's";
            }
            return std::nullopt;
        };
        // Start-up itself must keep the rule before any command runs.
        std::optional<std::string> found = problem();
        for (const Step* step : order) {
            if (found) {
                break;
            }
            done += std::string(", ") + step->name + " " + step->args;
            Request request{step->name, Args{step->args, false}, Responder([](Answer) {})};
            // A command finished at its arrival leaves nothing for the loop to run.
            if (on_command_arrival(core.host, request, core.settings)) {
                continue;
            }
            // A Blackout darkens at arrival, so the rule is checked once before it is dispatched
            // as well as after.
            if (std::string_view(step->name) == "blackout") {
                dark = true;
                found = problem();  // dark from its arrival
            }
            if (!found) {
                EXPECT_TRUE(dispatch_command(core.host, request, core.settings)) << done;
                // Replacing the responder lets go of the request's answer hold, so the output is
                // expected to follow the state again.
                request.responder = Responder();
                dark = false;
                found = problem();
            }
        }
        // Count every broken order, but keep only distinct messages in sorted order.
        if (found) {
            ++broken;
            seen.insert(*found + " after " + done);
        }
    }
    std::string shown;
    // The listing stops once it passes about 2000 characters, so a wide failure still gives a
    // readable message.
    for (auto it = seen.begin(); it != seen.end() && shown.size() < 2000; ++it) {
        shown += "\n  " + *it;
    }
    EXPECT_EQ(broken, 0u) << "orders broke the rule, such as:" << shown;
}

}  // namespace
}  // namespace quillmark::app
