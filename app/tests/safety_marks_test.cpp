/*
 * Tests how command stamps are ordered and how SafetyMarks decides that a safety action ended a
 * command's effect. made_before orders commands of one page by their sequence numbers and all
 * others by their made times, with a tie counting as before. SafetyMarks records per effect the
 * latest safety stamp noted, and ended asks whether a command stamp falls before the mark for the
 * effects it names. The last test drives real Blackout and Stop commands through arrival and
 * dispatch, then checks which later commands are answered as dropped.
 */
#include "quillmark/app/safety_marks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "core_fixture.hpp"
#include "quillmark/app/command_arrival.hpp"

namespace quillmark::app {
namespace {

// Builds a stamp from page, sequence number and made time.
CommandStamp stamp(std::string page, std::uint64_t seq, std::int64_t made_us) {
    return CommandStamp{std::move(page), seq, made_us};
}

TEST(MadeBefore, OnePagesNumbersOrderItsCommandsAndTimesOrderTheRest) {
    struct Case {
        const char* what;
        CommandStamp command;
        CommandStamp safety;
        bool before;
    };
    // Within one page the number decides even when the clock disagrees. Stamps from different
    // pages, or with an empty page, are ordered by time, and an equal time counts as before. The
    // largest sequence number is still later than 1, with no wrap.
    const Case cases[] = {
        {"earlier number of the same page", stamp("a", 4, 100), stamp("a", 5, 100), true},
        {"later number of the same page", stamp("a", 6, 100), stamp("a", 5, 100), false},
        {"the same page's numbers win over a clock that stepped back", stamp("a", 6, 900),
         stamp("a", 5, 100), false},
        {"the same page's numbers win over a clock that stepped on", stamp("a", 4, 100),
         stamp("a", 5, 50), true},
        {"another page, made earlier", stamp("a", 9, 100), stamp("b", 1, 200), true},
        {"another page, made later", stamp("a", 1, 300), stamp("b", 9, 200), false},
        {"another page, made at the same moment", stamp("a", 1, 200), stamp("b", 9, 200), true},
        {"a client without a page, made earlier", stamp("", 0, 100), stamp("b", 1, 200), true},
        {"a client without a page, made later", stamp("", 0, 300), stamp("", 0, 200), false},
        {"two clients without a page at the same moment", stamp("", 0, 200), stamp("", 0, 200),
         true},
        {"the largest number", stamp("a", 18446744073709551615u, 1), stamp("a", 1, 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(made_before(c.command, c.safety), c.before) << c.what;
    }
}

TEST(SafetyMarks, KeepsTheLatestSafetyActionOfEachEffect) {
    SafetyMarks marks;
    // No safety action noted yet, so nothing is ended.
    EXPECT_FALSE(marks.ended(lights_source | holds_levels, stamp("a", 1, 100)));
    marks.note(lights_source, stamp("b", 1, 500));
    // One made earlier that arrives late ends no less than the later one.
    marks.note(lights_source, stamp("c", 1, 200));
    // Stamp 400 falls before the mark at 500, which the late note at 200 did not lower; stamp 600
    // falls after it.
    EXPECT_TRUE(marks.ended(lights_source, stamp("a", 1, 400)));
    EXPECT_FALSE(marks.ended(lights_source, stamp("a", 2, 600)));
    // A Stop leaves the held levels alone; a Blackout ends them.
    EXPECT_FALSE(marks.ended(holds_levels, stamp("a", 1, 400)));
    // One note can mark both effects at once, here at 700.
    marks.note(lights_source | holds_levels, stamp("c", 2, 700));
    EXPECT_TRUE(marks.ended(holds_levels, stamp("a", 3, 650)));
    EXPECT_TRUE(marks.ended(lights_source | holds_levels, stamp("a", 3, 650)));
    // A command naming no effect is never ended, even when both marks are past it.
    EXPECT_FALSE(marks.ended(no_effect, stamp("a", 3, 650)));
}

// Through the core: a safety action arrives (on the receiving thread); a command made before it
// then takes its turn on the commands' loop, from whichever page, and is dropped when it would
// light again what the safety action ended. What was made after it, or what it does not end, runs.
TEST(SafetyMarks, TheCoreDropsWhatASafetyActionMadeAfterItEnded) {
    const std::string chase = R"({"source":{"type":"chase","chase":"white"}})";
    const std::string stop = R"({"source":{"type":"off"}})";
    struct Case {
        const char* what;
        const char* safety;
        std::string safety_args;
        CommandStamp safety_stamp;
        const char* command;
        std::string command_args;
        CommandStamp command_stamp;
        bool dropped;
    };
    // A Blackout ends both the chase and held keypad levels. A Stop ends lighting by a source,
    // such as a check step, but not a keypad line's held levels. A rig edit is ended by neither,
    // and a chase is no safety action, so an older chase still runs after it.
    const Case cases[] = {
        {"a chase from another tab, made before a Blackout", "blackout", "{}", stamp("b", 1, 2'000),
         "source_set", chase, stamp("a", 7, 1'000), true},
        {"a chase from another tab, made after a Blackout", "blackout", "{}", stamp("b", 1, 2'000),
         "source_set", chase, stamp("a", 7, 3'000), false},
        {"a chase of the same page, sent before its Blackout", "blackout", "{}",
         stamp("a", 8, 1'000), "source_set", chase, stamp("a", 7, 1'000), true},
        {"a chase made before a Blackout of a client without a page", "blackout", "{}",
         stamp("", 0, 2'000), "source_set", chase, stamp("a", 7, 1'000), true},
        {"a keypad line made before a Blackout", "blackout", "{}", stamp("b", 1, 2'000),
         "keypad_run", R"({"text":"1 @ full"})", stamp("a", 7, 1'000), true},
        {"a check step made before a Stop", "source_set", stop, stamp("b", 1, 2'000), "check_step",
         R"({"forward":true})", stamp("a", 7, 1'000), true},
        {"a keypad line made before a Stop", "source_set", stop, stamp("b", 1, 2'000), "keypad_run",
         R"({"text":"1 @ full"})", stamp("a", 7, 1'000), false},
        {"a rig edit made before a Blackout", "blackout", "{}", stamp("b", 1, 2'000), "fixture_add",
         R"({"dimmer":true})", stamp("a", 7, 1'000), false},
        {"a chase made before a chase that is no safety action", "source_set", chase,
         stamp("b", 1, 2'000), "source_set", chase, stamp("a", 7, 1'000), false},
    };
    for (const Case& c : cases) {
        testing::Core core(std::nullopt);
        Request safety{c.safety, Args{c.safety_args, false}, Responder([](Answer) {}),
                       c.safety_stamp};
        // A safety action not finished at its arrival is dispatched, so its mark is in place
        // before the command's turn.
        if (!on_command_arrival(core.host, safety, core.settings)) {
            ASSERT_TRUE(dispatch_command(core.host, safety, core.settings)) << c.what;
        }
        safety.responder = Responder();  // the Blackout's hold ends with its answer
        // Snapshot before the command, to prove a drop changes nothing in the test state.
        const auto before = core.live();
        std::optional<Answer> answer;
        Request command{c.command, Args{c.command_args, false},
                        Responder([&](Answer a) { answer = a; }), c.command_stamp};
        // The command itself must wait for the loop, since only its turn can drop it.
        ASSERT_FALSE(on_command_arrival(core.host, command, core.settings)) << c.what;
        ASSERT_TRUE(dispatch_command(core.host, command, core.settings)) << c.what;
        ASSERT_TRUE(answer.has_value()) << c.what;
        if (c.dropped) {
            // A drop answers with the fixed ended-by-safety text and leaves the test state as it
            // was.
            EXPECT_EQ(*answer, (Answer{Answer::Kind::dropped, std::string(ended_by_safety_text)}))
                << c.what;
            EXPECT_EQ(core.live().test, before.test) << c.what;
        } else {
            EXPECT_EQ(answer->kind, Answer::Kind::json) << c.what << ": " << answer->body;
        }
    }
}

}  // namespace
}  // namespace quillmark::app
