/*
 * Runs keypad lines through run_keypad_line against a fresh RigTestState, then checks what is
 * held, which universe bare channel numbers fall back to, and which channels a level-only line
 * reuses. Each case's before lines run first and must succeed, so a case can set up an earlier
 * selection. One test checks that a failing line leaves the whole state equal to what it was. The
 * last test uses HeldLevels directly: it stores levels per channel across many universes, then
 * lays them over a Frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmark/chase.hpp"
#include "quillmark/keypad_holds.hpp"

namespace quillmark {
namespace {

using Held = std::vector<std::tuple<int, int, int>>;

// Lists the held levels as (universe, channel, level) tuples in the order for_each visits them.
// Case 3 holds 2/1 thru 2/3 before 1/9 but expects 1/9 first, so the comparison also checks that
// visiting goes by universe, then channel.
Held held_of(const RigTestState& state) {
    Held out;
    state.held.for_each([&](ChannelAddress c, std::uint8_t level) {
        out.emplace_back(c.universe, c.channel, level);
    });
    return out;
}

struct Outcome {
    std::string error;  // empty on success
    std::uint64_t count = 0;
};

// Turns a failure into its user-facing text, so an assertion shows the message itself, and keeps
// the count of channels the line set.
Outcome run(RigTestState& state, const std::string& line) {
    const KeypadRunResult result = run_keypad_line(state, line);
    if (!result) {
        return {format_keypad_error(result.error()), 0};
    }
    return {"", *result};
}

TEST(KeypadHolds, LinesHoldChannelsAndReuseTheSelection) {
    struct Case {
        std::vector<std::string> before;
        std::string line;
        std::uint64_t count;
        Held held;
        std::uint16_t keypad_universe;
        std::vector<ChannelAddress> selection;
    };
    // Levels follow the percent scale, so 50 % holds as 128, 20 % as 51 and 10 % as 26.
    // keypad_universe ends as the universe of the last channel typed, so it is 1 after 2/1 thru
    // 2/3 + 1/9. The selection keeps typed order, backwards ranges included.
    const Case cases[] = {
        {{}, "12", 1, {{1, 12, 255}}, 1, {{1, 12}}},
        {{"2/5 + 7 @ 50"}, "9", 1, {{2, 5, 128}, {2, 7, 128}, {2, 9, 255}}, 2, {{2, 9}}},
        {{},
         "2/1 thru 2/3 + 1/9",
         4,
         {{1, 9, 255}, {2, 1, 255}, {2, 2, 255}, {2, 3, 255}},
         1,
         {{2, 1}, {2, 2}, {2, 3}, {1, 9}}},
        {{},
         "1/3 thru 1/1 @ 10",
         3,
         {{1, 1, 26}, {1, 2, 26}, {1, 3, 26}},
         1,
         {{1, 3}, {1, 2}, {1, 1}}},
        {{"1/1 thru 1/2"}, "@ 50", 2, {{1, 1, 128}, {1, 2, 128}}, 1, {{1, 1}, {1, 2}}},
        // Selects nothing and gives no level: the previous channels again, at full.
        {{"2/3 @ 40"}, "1/1 - 1/1", 1, {{2, 3, 255}}, 2, {{2, 3}}},
        // Overwrite, not highest-takes-precedence; out still holds at 0.
        {{"1/1 @ full", "1/2 @ full"}, "1/1 @ 20", 1, {{1, 1, 51}, {1, 2, 255}}, 1, {{1, 1}}},
        {{"1/1 @ full"}, "1/1 @ out", 1, {{1, 1, 0}}, 1, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RigTestState state;
        for (const std::string& line : c.before) {
            ASSERT_EQ(run(state, line).error, "");
        }
        const Outcome outcome = run(state, c.line);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.count, c.count);
        EXPECT_EQ(held_of(state), c.held);
        EXPECT_EQ(state.keypad_universe, c.keypad_universe);
        EXPECT_EQ(state.last_selection, c.selection);
    }
}

TEST(KeypadHolds, FailingLinesChangeNothing) {
    RigTestState first;
    EXPECT_EQ(run(first, "@ 50").error, "pick channels first, such as 1/1 thru 1/10 @ full");
    EXPECT_EQ(first, RigTestState{});

    RigTestState state;
    ASSERT_EQ(run(state, "3/4 @ 30").error, "");
    // Taken after one good line, so each failing line is compared against a non-empty state: 3/4
    // held, selected, and keypad universe 3.
    const RigTestState before = state;
    for (const char* line : {"1/1 @ 101", "", "1/1 +", "1/0"}) {
        EXPECT_NE(run(state, line).error, "") << line;
        EXPECT_EQ(state, before) << line;
    }
}

TEST(KeypadHolds, ClearingKeepsTheKeypadUniverse) {
    RigTestState state;
    ASSERT_EQ(run(state, "4/10").error, "");
    // Releasing empties the held levels and also the selection, since a level-only line fails
    // afterwards. A bare 5 still lands in universe 4 from the earlier 4/10.
    release_holds(state);
    EXPECT_TRUE(state.held.empty());
    EXPECT_EQ(run(state, "@ 50").error, "pick channels first, such as 1/1 thru 1/10 @ full");
    ASSERT_EQ(run(state, "5").error, "");
    EXPECT_EQ(held_of(state), (Held{{4, 5, 255}}));
}

TEST(KeypadHolds, HeldLevelsAreKeptPerChannelAndLaidOverPerUniverse) {
    HeldLevels held;
    // u takes 1, 1001, … 63001, which is 64 universes. The next step reaches 64001 and ends the
    // loop before std::uint16_t could wrap. Each channel gets its own number as its level, cast to
    // a byte.
    for (std::uint16_t u = 1; u <= 63999; u += 1000) {
        for (std::uint16_t c = 1; c <= 512; ++c) {
            held.set({u, c}, static_cast<std::uint8_t>(c));
        }
    }
    held.set({1, 0}, 9);  // outside 1-512: ignored
    held.set({1, 513}, 9);
    held.set({1, 7}, 70);  // replaces, still one entry
    EXPECT_EQ(held.size(), 64u * 512u);
    EXPECT_EQ(held.get({1, 7}), 70);
    EXPECT_EQ(held.get({2, 7}), std::nullopt);

    Frame frame;
    set_channel(frame, 2, 1, 33);
    apply_held_levels(held, frame);
    // The frame ends with 64 held universes plus universe 2, which it already had, so laying over
    // adds missing universes. Universe 2 holds nothing, so its 33 survives. Indexes are
    // zero-based, so channel 7 is [6].
    EXPECT_EQ(frame.universes.size(), 65u);
    EXPECT_EQ(frame.universes.at(2)[0], 33);
    EXPECT_EQ(frame.universes.at(1)[6], 70);
    EXPECT_EQ(frame.universes.at(63001)[511], 0);  // level 512 as a byte
    EXPECT_EQ(frame.universes.at(63001)[510], 255);
}

}  // namespace
}  // namespace quillmark
