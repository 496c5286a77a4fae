// The pattern to copy: a record, an enumeration and a tagged union read and written with the
// helpers of varnel/json/json.hpp.

#include <gtest/gtest.h>

#include "json_example_records.hpp"

namespace {

namespace json = varnel::json;
using example::Fixture;

// The text is laid out exactly as the pretty writer produces it, so it serves as both input and
// expected output. It has two-space indents, ": " after keys, the tag key before a variant's
// fields, floats like 1.0 keeping their fraction, and no final new line.
constexpr std::string_view kFixture = R"({
  "id": "67e55044-10b1-426f-9247-bb680e5fe0c8",
  "name": "Strip \"A\"",
  "body": {
    "type": "pixels",
    "shape": {
      "shape": "strip",
      "count": 60,
      "pitch": 0.5
    },
    "color_order": "rgbw"
  },
  "origin": {
    "x": 1.0,
    "y": -2.5,
    "z": 0.0
  },
  "rotation": 90.0,
  "patch": {
    "controller": null,
    "universe": 1,
    "address": 1
  }
})";

TEST(JsonExample, RecordEnumAndUnionRoundTrip) {
    const auto fixture = json::read_json<Fixture>(kFixture);
    ASSERT_TRUE(fixture) << fixture.message();
    // The escaped quotes in the text are read back as plain quote characters.
    EXPECT_EQ(fixture->name, "Strip \"A\"");
    const auto& pixels = std::get<example::Pixels>(fixture->body);
    EXPECT_EQ(pixels.color_order, example::Order::Rgbw);
    EXPECT_EQ(std::get<example::Strip>(pixels.shape).count, 60u);
    ASSERT_TRUE(fixture->patch.has_value());
    EXPECT_EQ(fixture->patch->universe, 1);
    // Reading and then writing pretty must reproduce the input byte for byte; keys come out in
    // spec order.
    EXPECT_EQ(json::write_json_pretty(*fixture), kFixture);
    // The compact form is the same output with no spaces or new lines.
    EXPECT_EQ(json::write_json_compact(*fixture),
              R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"Strip \"A\"",)"
              R"("body":{"type":"pixels","shape":{"shape":"strip","count":60,"pitch":0.5},)"
              R"("color_order":"rgbw"},"origin":{"x":1.0,"y":-2.5,"z":0.0},"rotation":90.0,)"
              R"("patch":{"controller":null,"universe":1,"address":1}})");
}

TEST(JsonExample, DefaultsAndArrayForm) {
    // Keys with defaults may be left out; the array form takes the fields in order.
    const auto fixture = json::read_json<Fixture>(
        R"(["00000000000000000000000000000000", "dimmer", ["dmx", "1ch", [["dim", false, 0]]]])");
    ASSERT_TRUE(fixture) << fixture.message();
    EXPECT_EQ(std::get<example::Dmx>(fixture->body).channels.size(), 1u);
    // patch, origin and rotation are absent from the array and keep their defaults.
    EXPECT_FALSE(fixture->patch.has_value());
    EXPECT_EQ(fixture->rotation, 0.0f);
}

}  // namespace
