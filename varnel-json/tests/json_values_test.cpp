/*
 * Checks typed reads through json::read_json and read_error for fixed-width integers, floats,
 * strings, booleans, vectors, optionals and model::Id, plus the failure reasons of parse_uuid. A
 * type mismatch gives a message naming what was found and what was expected, followed by the
 * position where the found value ends. Successful reads are checked through the value inside the
 * result. Ids are also written back with write_json_compact, which gives the same lower-case
 * hyphenated text for every accepted spelling shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "varnel/json/json.hpp"
#include "varnel/json/testing/json_test_support.hpp"
#include "varnel/model/id_json.hpp"

namespace {

namespace json = varnel::json;
using json_test::read_error;

// A text and its expected read_error output, "ok" when the read succeeds.
struct Case {
    std::string text;
    std::string error;
};

// The column is that of the value's last byte: "1.0" ends at 3 and "null" at 4. " [1]" reports
// column 2 because the leading space counts and a container is rejected at its opening bracket.
// 1e2 counts as floating point even though it is whole and prints as `100.0`, and -0 is reported
// as `-0.0`.
TEST(JsonValues, UnsignedIntegers) {
    const Case u16_cases[] = {
        {"65535", "ok"},
        {"1.0", "invalid type: floating point `1.0`, expected u16 at line 1 column 3"},
        {"1e2", "invalid type: floating point `100.0`, expected u16 at line 1 column 3"},
        {"-0", "invalid type: floating point `-0.0`, expected u16 at line 1 column 2"},
        {"70000", "invalid value: integer `70000`, expected u16 at line 1 column 5"},
        {"-1", "invalid value: integer `-1`, expected u16 at line 1 column 2"},
        {"99999999999999999999",
         "invalid value: integer `99999999999999999999`, expected u16 at line 1 column 20"},
        {R"("5")", "invalid type: string \"5\", expected u16 at line 1 column 3"},
        {"null", "invalid type: null, expected u16 at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected u16 at line 1 column 4"},
        {" [1]", "invalid type: sequence, expected u16 at line 1 column 2"},
        {"{}", "invalid type: map, expected u16 at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"1 2", "trailing characters at line 1 column 3"},
    };
    for (const Case& c : u16_cases) {
        EXPECT_EQ(read_error<std::uint16_t>(c.text), c.error) << c.text;
    }
    // Each width has its own range check: u8 takes 255 but not 256, and u32 takes 4294967295 but
    // not 4294967296.
    EXPECT_EQ(read_error<std::uint8_t>("256"),
              "invalid value: integer `256`, expected u8 at line 1 column 3");
    EXPECT_EQ(read_error<std::uint8_t>("255"), "ok");
    EXPECT_EQ(read_error<std::uint32_t>("4294967296"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    EXPECT_EQ(*json::read_json<std::uint32_t>("4294967295"), 4294967295u);
}

// Any number kind converts to the nearest float, including big integers and decimals, and -0 keeps
// its sign. A value that fits a double but not a float, such as 1e39 or -1e300, becomes an
// infinity of the same sign instead of an error; only a literal beyond the double range fails.
TEST(JsonValues, FloatsNarrowToNearest) {
    EXPECT_EQ(*json::read_json<float>("90"), 90.0f);
    EXPECT_EQ(*json::read_json<float>("0.1"), 0.1f);
    EXPECT_EQ(*json::read_json<float>("-3"), -3.0f);
    EXPECT_EQ(*json::read_json<float>("18446744073709551616"), 18446744073709551616.0f);
    EXPECT_TRUE(std::signbit(*json::read_json<float>("-0")));
    EXPECT_EQ(*json::read_json<float>("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(*json::read_json<float>("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(*json::read_json<float>("-1e300"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(read_error<float>("null"), "invalid type: null, expected f32 at line 1 column 4");
    EXPECT_EQ(read_error<float>(R"("90")"),
              "invalid type: string \"90\", expected f32 at line 1 column 4");
}

// A string read rejects a number and reports the number's column.
TEST(JsonValues, TextsBooleansListsAndOptionals) {
    EXPECT_EQ(*json::read_json<std::string>(R"("a\"b")"), "a\"b");
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected a string at line 1 column 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<std::string>(c.text), c.error);
    }
    // Quotes and backslashes of a found string are escaped.
    EXPECT_EQ(read_error<bool>(R"("a\"b\\")"),
              R"(invalid type: string "a\"b\\", expected a boolean at line 1 column 8)");
    // Any number kind, not only an integer, is a type error for a boolean, reported with its float
    // text.
    EXPECT_EQ(read_error<bool>("1.5"),
              "invalid type: floating point `1.5`, expected a boolean at line 1 column 3");
    EXPECT_EQ(*json::read_json<bool>(" false "), false);

    // Lists take any whitespace between items, and an element error keeps its own column: 300 ends
    // at column 7 of "[1, 300]", and the message names u8, not the list.
    EXPECT_EQ((*json::read_json<std::vector<std::uint8_t>>("[1, 2,3]")),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(json::read_json<std::vector<std::uint8_t>>("[]")->empty());
    EXPECT_EQ(read_error<std::vector<std::uint8_t>>("null"),
              "invalid type: null, expected a sequence at line 1 column 4");
    EXPECT_EQ(read_error<std::vector<std::uint8_t>>("[1, 300]"),
              "invalid value: integer `300`, expected u8 at line 1 column 7");

    // An optional is empty only for null; any other value goes to the inner reader, so its errors
    // name u8. A misspelt literal fails at syntax level at the first wrong byte, which is column 2
    // for "nil".
    EXPECT_FALSE(json::read_json<std::optional<std::uint8_t>>("null")->has_value());
    EXPECT_EQ(**json::read_json<std::optional<std::uint8_t>>("7"), 7);
    EXPECT_EQ(read_error<std::optional<std::uint8_t>>("nil"), "expected ident at line 1 column 2");
    EXPECT_EQ(read_error<std::optional<std::uint8_t>>("true"),
              "invalid type: boolean `true`, expected u8 at line 1 column 4");
}

// Five spellings are accepted: hyphenated in either case, braced, with a urn:uuid: prefix, and
// bare hex. Failures from the UUID parser carry its reason after "UUID parsing failed:" and point
// at the closing quote's column.
TEST(JsonValues, Ids) {
    const varnel::model::Id expected{{0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f, 0x92, 0x47,
                                      0xbb, 0x68, 0x0e, 0x5f, 0xe0, 0xc8}};
    for (const char* text :
         {R"("67e55044-10b1-426f-9247-bb680e5fe0c8")", R"("67E55044-10B1-426F-9247-BB680E5FE0C8")",
          R"("{67e55044-10b1-426f-9247-bb680e5fe0c8}")",
          R"("urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8")",
          R"("67e5504410b1426f9247bb680e5fe0c8")"}) {
        const auto id = json::read_json<varnel::model::Id>(text);
        ASSERT_TRUE(id) << id.message();
        EXPECT_EQ(*id, expected) << text;
        EXPECT_EQ(json::write_json_compact(*id), R"("67e55044-10b1-426f-9247-bb680e5fe0c8")");
    }
    EXPECT_EQ(read_error<varnel::model::Id>(R"("00000000-0000-0000-0000-000000000000")"), "ok");
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected a formatted UUID string at line 1 column 1"},
        {R"("")", "UUID parsing failed: invalid length: found 0 at line 1 column 2"},
        {R"("1234-5678")",
         "UUID parsing failed: invalid group count: expected 5, found 2 at line 1 column 11"},
        {R"("xyz")", "UUID parsing failed: invalid character: found `x` at 0 at line 1 column 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<varnel::model::Id>(c.text), c.error);
    }
}

// On failure parse_uuid returns a variant holding the reason string. When several checks fail,
// length wins over characters, then group count, then each group's length. An upper-case URN:UUID:
// prefix and an unclosed "{" are not treated as wrappers, so their first byte is the bad
// character. The index is a byte offset: é follows the 35 bytes before it, so it is reported at 35
// and shown whole.
TEST(JsonValues, UuidReasonsInOrder) {
    struct Reason {
        std::string text;
        std::string reason;
    };
    const Reason cases[] = {
        {"", "invalid length: found 0"},
        {std::string(46, 'a'), "invalid length: found 46"},
        {"xyz", "invalid character: found `x` at 0"},
        // Length comes before characters, characters before groups.
        {std::string(46, 'x'), "invalid length: found 46"},
        {"1234-567g", "invalid character: found `g` at 8"},
        {"67e55044-10b1-426f-9247-bb680e5fe0c\xc3\xa9",
         "invalid character: found `\xc3\xa9` at 35"},
        {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cz", "invalid character: found `z` at 44"},
        {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", "invalid character: found `U` at 0"},
        {"{67e55044-10b1-426f-9247-bb680e5fe0c8", "invalid character: found `{` at 0"},
        {"1234-5678", "invalid group count: expected 5, found 2"},
        {"67e5504410b1426f9247bb680e5fe0c8abcd", "invalid group count: expected 5, found 1"},
        {"67e55044-10b1-426f-9247-bb680e5fe0c",
         "invalid group length in group 4: expected 12, found 11"},
        {"67e5504-410b1-426f-9247-bb680e5fe0c8",
         "invalid group length in group 0: expected 8, found 7"},
        {"{67e55044-10b1-426f-9247bb680e5fe0c8}", "invalid group count: expected 5, found 4"},
        {"67e5504410b1426f9247bb680e5fe0c", "invalid length: found 31"},
    };
    // ASSERT stops at an input that unexpectedly parses, before std::get would throw on the wrong
    // alternative.
    for (const Reason& c : cases) {
        const auto parsed = varnel::model::parse_uuid(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
        EXPECT_EQ(std::get<std::string>(parsed), c.reason) << c.text;
    }
}

}  // namespace
