/*
 * Checks parse_keypad_line and the text format_keypad_error gives for each failure. The parser
 * turns a typed line into an ordered channel list and an optional level byte, with a default
 * universe for bare numbers. The success table sets the selection rules: additions append in typed
 * order, a channel already present keeps its first place, exceptions remove, and re-adding a
 * removed channel puts it at the end. The failure table shows that only the first fault is
 * reported. Smaller tests pin level_byte's rounding and the linear order that thru ranges follow
 * across universes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quillmark/keypad.hpp"

namespace quillmark {
namespace {

using Channels = std::vector<ChannelAddress>;

// Every channel from one address to another along the linear order, either direction.
Channels span_of(ChannelAddress from, ChannelAddress to) {
    Channels result;
    // The conversion in the loop assumes index = (universe − 1) × 512 + channel − 1, which the
    // LinearIndex test pins at both ends. For example, 1/511 thru 2/4 runs over indexes 510 to
    // 515. Index 515 gives 515 / 512 + 1 = universe 2 and 515 % 512 + 1 = channel 4.
    std::int64_t a = linear_index(from.universe, from.channel);
    std::int64_t b = linear_index(to.universe, to.channel);
    // The end test comes after the push, so from == to gives one address and a backwards span
    // includes both ends, stepping by −1.
    for (std::int64_t i = a;; i += (a <= b ? 1 : -1)) {
        result.push_back(
            {static_cast<std::uint16_t>(i / 512 + 1), static_cast<std::uint16_t>(i % 512 + 1)});
        if (i == b) {
            break;
        }
    }
    return result;
}

// Concatenates in order and keeps repeats, for expected lists built from several spans.
Channels join(std::initializer_list<Channels> parts) {
    Channels result;
    for (const Channels& part : parts) {
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

std::string describe(const KeypadParseResult& result) {
    if (!result) {
        return "error: " + format_keypad_error(result.error());
    }
    return "command";
}

TEST(ParseKeypadLine, SelectsChannelsAndLevels) {
    struct Case {
        std::string line;
        std::uint16_t keypad_universe;
        Channels channels;
        std::optional<std::uint8_t> level;
    };
    // A bare number takes the universe of the channel just before it, or keypad_universe when none
    // came first. So "5 thru 9" in universe 3 is 3/5–3/9, and "2/510 thru 3" runs down from 2/510
    // to 2/3. Words match in any case, and Unicode spaces separate tokens. "1.1 > 1.3 at 90" shows
    // the other spellings of / thru @.
    const Case cases[] = {
        {"1/1 thru 1/23 @ 75", 1, span_of({1, 1}, {1, 23}), 191},
        {"1/5 + 1/9 @ full", 1, {{1, 5}, {1, 9}}, 255},
        {"2/1 thru 2/512 - 2/100", 1, join({span_of({2, 1}, {2, 99}), span_of({2, 101}, {2, 512})}),
         std::nullopt},
        {"@ 50", 1, {}, 128},
        {"1/511 thru 2/4 @ out", 1, span_of({1, 511}, {2, 4}), 0},
        {"12", 1, {{1, 12}}, std::nullopt},
        {"3/1 thru 3/4, 2 AND 9", 1, join({span_of({3, 1}, {3, 4}), {{3, 9}}}), std::nullopt},
        {"1/3 + 1/1 thru 1/5", 1, {{1, 3}, {1, 1}, {1, 2}, {1, 4}, {1, 5}}, std::nullopt},
        {"1/1 thru 1/10 - 1/5 + 1/5", 1,
         join({span_of({1, 1}, {1, 4}), span_of({1, 6}, {1, 10}), {{1, 5}}}), std::nullopt},
        {"1/1 thru 1/10 - 1/3 thru 1/5", 1, join({{{1, 1}, {1, 2}}, span_of({1, 6}, {1, 10})}),
         std::nullopt},
        {"1/5 thru 1/3", 1, {{1, 5}, {1, 4}, {1, 3}}, std::nullopt},
        {"2/2 thru 1/511 @ 40", 1, {{2, 2}, {2, 1}, {1, 512}, {1, 511}}, 102},
        {"1/1thru1/5@50", 1, span_of({1, 1}, {1, 5}), 128},
        {"1.1 > 1.3 at 90", 1, span_of({1, 1}, {1, 3}), 230},
        {"1/1 to 1/2 except 1/1 and 1/7 @ fl", 1, {{1, 2}, {1, 7}}, 255},
        {"1/1 - 1/1 +", 1, {}, std::nullopt},
        {"1/1 - 1/1 + @ 50", 1, {}, 128},
        {"5 thru 9", 3, span_of({3, 5}, {3, 9}), std::nullopt},
        {"2/5 thru 9", 1, span_of({2, 5}, {2, 9}), std::nullopt},
        {"2/510 thru 3", 1, span_of({2, 510}, {2, 3}), std::nullopt},
        {"2/5 + 7", 1, {{2, 5}, {2, 7}}, std::nullopt},
        {"1/1 Thru 1/2 At Fl", 1, span_of({1, 1}, {1, 2}), 255},
        {"\t1/1\u00a0+\u30001/2\n", 1, {{1, 1}, {1, 2}}, std::nullopt},
        {"0001/0512", 1, {{1, 512}}, std::nullopt},
        {"1/1 thru 64/512", 1, span_of({1, 1}, {64, 512}), std::nullopt},
        {"1/1 + 1/3 + 1/9 - 1/5 thru 1/2", 1, {{1, 1}, {1, 9}}, std::nullopt},
        // Channels far apart, and a far one added after an exception.
        {"1/1 + 60000/1 - 1/1 + 30000/5 + 1/1", 1, {{60000, 1}, {30000, 5}, {1, 1}}, std::nullopt},
        {"1/1 thru 1/4 - 1/2 + 60000/1 + 1/2 - 1/3",
         1,
         {{1, 1}, {1, 4}, {60000, 1}, {1, 2}},
         std::nullopt},
        {"1/2 @ 100", 1, {{1, 2}}, 255},
        {"1/2 @ 0", 1, {{1, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KeypadParseResult result = parse_keypad_line(c.line, c.keypad_universe);
        ASSERT_TRUE(result) << describe(result);
        const KeypadCommand* command = &result.value();
        EXPECT_EQ(command->channels, c.channels);
        EXPECT_EQ(command->level, c.level);
    }
}

TEST(ParseKeypadLine, FailsWithTheFirstFault) {
    struct Case {
        std::string line;
        std::string text;
    };
    // Words are quoted back in lower case, so THRU reads "thru". A second address right after a
    // channel is quoted as "a number". Bytes that are not UTF-8 come back as the replacement
    // character. A long word is cut to 64 characters plus an ellipsis.
    const Case cases[] = {
        {"", "type a channel, such as 1/1, or @ and a level"},
        {" \t \u3000", "type a channel, such as 1/1, or @ and a level"},
        {"- 1/5", "didn't understand \"-\""},
        {"+ 1/5", "+ needs a channel after it"},
        {"thru 5", "didn't understand \"thru\""},
        {"THRU", "didn't understand \"thru\""},
        {"/5", "didn't understand \"/\""},
        {"1/1 +", "+ needs a channel after it"},
        {"1/1 -", "- needs a channel after it"},
        {"1/1 + @ 50", "+ needs a channel after it"},
        {"1/1 - @ 50", "- needs a channel after it"},
        {"1/1 - + 1/2", "+ needs a channel after it"},
        {"1/", "/ needs a channel after it"},
        {"1/ thru 1/5", "/ needs a channel after it"},
        {"1/1 thru", "thru needs a channel after it"},
        {"1/1 thru @ 50", "thru needs a channel after it"},
        {"1/1 thru -5", "thru needs a channel after it"},
        {"1/1 - thru 1/5", "didn't understand \"thru\""},
        {"1/1 2/2", "didn't understand \"a number\""},
        {"1/1/2", "didn't understand \"/\""},
        {"1/1 thru 1/3 thru 1/5", "didn't understand \"thru\""},
        {"1/1 full", "didn't understand \"full\""},
        {"1/1 out", "didn't understand \"out\""},
        {"1/1 thruout", "didn't understand \"thruout\""},
        {"1/1 @ half", "didn't understand \"half\""},
        {"1/1 @ 50%", "didn't understand \"%\""},
        {"\xc3\xa9", "didn't understand \"\xc3\xa9\""},
        {"\xef\xbc\x91", "didn't understand \"\xef\xbc\x91\""},  // full-width digit one
        {"1/1 \xff", "didn't understand \"\xef\xbf\xbd\""},      // not UTF-8
        {"0/5", "channels are 1–512 and universes 1–63999"},
        {"64000/1", "channels are 1–512 and universes 1–63999"},
        {"1/0", "channels are 1–512 and universes 1–63999"},
        {"1/513", "channels are 1–512 and universes 1–63999"},
        {"4294967296", "channels are 1–512 and universes 1–63999"},
        {"99999999999 @ 5", "channels are 1–512 and universes 1–63999"},
        {"1/1 thru 1/513", "channels are 1–512 and universes 1–63999"},
        {"@", "levels are 0–100 %, full or out"},
        {"1/1 @", "levels are 0–100 %, full or out"},
        {"1/1 @ 101", "levels are 0–100 %, full or out"},
        {"1/1 @ 50 + 1/2", "levels are 0–100 %, full or out"},
        {"1/1 @ @", "levels are 0–100 %, full or out"},
        {"1/1 thru 65/1", "that is more than 32768 channels"},
        {"1/1 thru 64/512 + 1/1", "that is more than 32768 channels"},
        {"1/1 - 1/1 thru 65/1", "that is more than 32768 channels"},
        // Only a piece of a long word is quoted back.
        {"1/1 " + std::string(500, 'x'),
         "didn't understand \"" + std::string(64, 'x') + "\u2026\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KeypadParseResult result = parse_keypad_line(c.line, 1);
        ASSERT_FALSE(result);
        const KeypadError* error = &result.error();
        EXPECT_EQ(format_keypad_error(*error), c.text);
    }
}

// Built by hand because no parse produces it. The hold tests get it from run_keypad_line when a
// level-only line has no earlier selection.
TEST(FormatKeypadError, HasTheTextOfTheErrorNoParseRaises) {
    EXPECT_EQ(format_keypad_error(KeypadError::nothing_selected()),
              "pick channels first, such as 1/1 thru 1/10 @ full");
}

TEST(ParseKeypadLine, ManyExceptionsLeaveTheRest) {
    // 1/1 thru 64/512 is all 32768 channels. Removing universe 7's 256 odd channels and adding 7/1
    // back leaves 32768 − 256 + 1, with 7/1 moved to the end.
    std::string line = "1/1 thru 64/512";
    for (int channel = 1; channel <= 512; channel += 2) {
        line += " - 7/" + std::to_string(channel);
    }
    line += " + 7/1";
    KeypadParseResult result = parse_keypad_line(line, 1);
    ASSERT_TRUE(result) << describe(result);
    const KeypadCommand* command = &result.value();
    ASSERT_EQ(command->channels.size(), 32768u - 256 + 1);
    EXPECT_EQ(command->channels.back(), (ChannelAddress{7, 1}));
    for (const ChannelAddress& a : command->channels) {
        if (a.universe == 7 && a.channel % 2 == 1 && a.channel != 1) {
            ADD_FAILURE() << "7/" << a.channel << " should be removed";
        }
    }
}

TEST(ParseKeypadLine, AlternatingAdditionsAndExceptionsStayCorrect) {
    // Enough rounds to make the selection drop its removed entries on the way.
    std::string line;
    // Each round adds all 32768 channels and removes them again, so only 3/3 and then 1/1 thru 1/4
    // remain, in typed order.
    for (int round = 0; round < 6; ++round) {
        line += "1/1 thru 64/512 - 1/1 thru 64/512 + ";
    }
    line += "3/3 + 1/1 thru 1/4";
    KeypadParseResult result = parse_keypad_line(line, 1);
    ASSERT_TRUE(result) << describe(result);
    const KeypadCommand* command = &result.value();
    EXPECT_EQ(command->channels, (Channels{{3, 3}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}));
}

TEST(LevelByte, ScalesPercentInFloatArithmetic) {
    struct Case {
        float percent;
        int level;
    };
    // The bytes match percent × 255 / 100 rounded to nearest with halves going up. For example, 50
    // → 127.5 → 128, 10 → 25.5 → 26 and 1 → 2.55 → 3. Percents below 0 or above 100 clamp to 0 and
    // 255.
    for (Case c :
         {Case{100, 255}, Case{90, 230}, Case{75, 191}, Case{50, 128}, Case{40, 102}, Case{30, 77},
          Case{25, 64}, Case{10, 26}, Case{1, 3}, Case{0, 0}, Case{-5, 0}, Case{150, 255}}) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(level_byte(c.percent), c.level);
    }
}

TEST(LinearIndex, RunsOnFromOneUniverseToTheNext) {
    EXPECT_EQ(linear_index(1, 1), 0u);
    EXPECT_EQ(linear_index(1, 512) + 1, linear_index(2, 1));
    EXPECT_EQ(linear_index(63999, 512), 63999u * 512 - 1);
}

}  // namespace
}  // namespace quillmark
