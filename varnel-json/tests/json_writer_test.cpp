/*
 * Checks the writer's output: the shortest float text that reads back exactly, string escaping,
 * the pretty and compact layouts of an example::Fixture and of nested lists, and reading written
 * text back. Floats go through format_f32 and are checked against read_json<float>. Whole records
 * are compared by their pretty text after a round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json_example_records.hpp"
#include "varnel/json/float_text.hpp"
#include "varnel/json/json.hpp"

namespace {

namespace json = varnel::json;

// Whole numbers written out in full get ".0". Exponent form with an explicit sign takes over
// outside a range: 1e12 stays positional but 1e13 becomes 1e+13, and 1e-6 prints as 0.000001 but
// 1e-7 as 1e-7.
TEST(JsonWriter, FloatTexts) {
    struct Case {
        float value;
        std::string text;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {100000.0f, "100000.0"},
        {1e13f, "1e+13"},
        {1.5e-7f, "1.5e-7"},
        {1e-7f, "1e-7"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-0.0f, "-0.0"},
        {0.0f, "0.0"},
        {1.0f, "1.0"},
        {60.0f, "60.0"},
        {0.5f, "0.5"},
        {0.6f, "0.6"},
        {1e-6f, "0.000001"},
        {1e12f, "1000000000000.0"},
        {-2.5f, "-2.5"},
        {123.456f, "123.456"},
        {16777216.0f, "16777216.0"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {-1.25e20f, "-1.25e+20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::format_f32(c.value), c.text);
        // Every text reads back as the same float.
        EXPECT_EQ(*json::read_json<float>(c.text), c.value) << c.text;
    }
    // NaN and infinities have no JSON form and are written as null.
    EXPECT_EQ(json::write_json_compact(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(json::write_json_compact(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonWriter, StringEscapes) {
    const std::string text = std::string("\"\\\b\t\n\f\r\x01\x1f/\xc3\xa9 ") + '\0';
    const std::string written = json::write_json_compact(text);
    EXPECT_EQ(written, R"("\"\\\b\t\n\f\r\u0001\u001f/é \u0000")");
    EXPECT_EQ(*json::read_json<std::string>(written), text);
    // A string on its own, outside any writer, is the same text.
    EXPECT_EQ(json::quoted(text), written);
    EXPECT_EQ(json::quoted("0.1.1"), "\"0.1.1\"");
    EXPECT_EQ(json::quoted("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

// Pretty layout indents two spaces per level, puts one member per line and a space after each
// colon, and writes the default id and rotation and a null patch; compact removes all whitespace.
TEST(JsonWriter, PrettyLayout) {
    example::Fixture fixture;
    fixture.name = "d";
    fixture.body = example::Dmx{"m", {}};
    fixture.origin = {1, 2, 3};
    const std::string pretty = json::write_json_pretty(fixture);
    EXPECT_EQ(pretty, R"({
  "id": "00000000-0000-0000-0000-000000000000",
  "name": "d",
  "body": {
    "type": "dmx",
    "mode": "m",
    "channels": []
  },
  "origin": {
    "x": 1.0,
    "y": 2.0,
    "z": 3.0
  },
  "rotation": 0.0,
  "patch": null
})");
    EXPECT_EQ(json::write_json_compact(fixture),
              R"({"id":"00000000-0000-0000-0000-000000000000","name":"d","body":{"type":"dmx",)"
              R"("mode":"m","channels":[]},"origin":{"x":1.0,"y":2.0,"z":3.0},"rotation":0.0,)"
              R"("patch":null})");
    // A list of numbers is one number per line; an empty list and object stay on one line.
    EXPECT_EQ(json::write_json_pretty(std::vector<std::uint8_t>{1, 2}), "[\n  1,\n  2\n]");
    EXPECT_EQ(json::write_json_pretty(std::vector<std::vector<std::uint8_t>>{{}, {7}}),
              "[\n  [],\n  [\n    7\n  ]\n]");
    // A bare Writer in Pretty layout also keeps an empty object as {}.
    json::Writer writer(json::Layout::Pretty);
    writer.begin_object();
    writer.end_object();
    EXPECT_EQ(writer.text(), "{}");
}

// Equality is judged by pretty text, and signbit checks that -0 survives, since -0.0 == 0.0 would
// hide its loss.
TEST(JsonWriter, RoundTripThroughBothLayouts) {
    example::Fixture fixture;
    fixture.id.bytes[15] = 0xab;
    fixture.name = "line\nbreak";
    fixture.body =
        example::Pixels{example::Matrix{4, 5, example::Wiring::Progressive}, example::Order::Grbw};
    fixture.rotation = -0.0f;
    fixture.patch = example::Patch{fixture.id, 3, 512};
    for (const std::string& text :
         {json::write_json_pretty(fixture), json::write_json_compact(fixture)}) {
        const auto back = json::read_json<example::Fixture>(text);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(json::write_json_pretty(*back), json::write_json_pretty(fixture));
        EXPECT_TRUE(std::signbit(back->rotation));
    }
}

}  // namespace
