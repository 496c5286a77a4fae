/*
 * Checks the exact messages produced when example records are read from JSON text and from parsed
 * command arguments. Each table pairs an input with its expected message, or with "ok" for
 * success. read_error gives text messages, which end in "at line L column C"; argument_error reads
 * from a tree built by parse_argument, and its messages carry no position. The cases cover records
 * in object and array form, enumerations, tagged unions and a union nested in a union. They also
 * cover numbers beyond the double range and the cutting of long quoted input.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_example_records.hpp"
#include "varnel/json/testing/json_test_support.hpp"

namespace {

namespace json = varnel::json;
using json_test::argument_error;
using json_test::read_error;

// One input and the message expected from reading it; "ok" means the read succeeded.
struct Case {
    std::string text;
    std::string error;
};

TEST(JsonRecords, ObjectForm) {
    const Case cases[] = {
        {R"({"address": 2, "universe": 1})", "ok"},
        {R"({"x": {"a": [1, {"b": null}]}, "universe": 1, "address": 2, "y": "z"})", "ok"},
        // A repeated key fails at the key, before its value is read.
        {R"({"universe": 1, "address": 1, "universe": x})",
         "duplicate field `universe` at line 1 column 40"},
        {R"({"Universe": 1, "address": 1})", "missing field `universe` at line 1 column 29"},
        {"{\n}", "missing field `universe` at line 2 column 1"},
        {R"({"address": 1})", "missing field `universe` at line 1 column 14"},
        // The first error in document order wins; missing keys only after the whole object.
        {R"({"universe": "x", "address": true})",
         "invalid type: string \"x\", expected u16 at line 1 column 16"},
        {R"({"x": [1,], "universe": 1, "address": 2})", "trailing comma at line 1 column 10"},
        {R"({"universe": 1.0, "address": 1})",
         "invalid type: floating point `1.0`, expected u16 at line 1 column 16"},
        {R"({"universe": 70000, "address": 1})",
         "invalid value: integer `70000`, expected u16 at line 1 column 18"},
        {R"({"universe": -1, "address": 1})",
         "invalid value: integer `-1`, expected u16 at line 1 column 15"},
        {R"({"controller": 5, "universe": 1, "address": 1})",
         "invalid type: integer `5`, expected a formatted UUID string at line 1 column 16"},
        {"null", "invalid type: null, expected struct Patch at line 1 column 4"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"universe": 1, "address": 1)", "EOF while parsing an object at line 1 column 28"},
    };
    for (const Case& c : cases) {
        // Streaming c.text names the failing input in the test output.
        EXPECT_EQ(read_error<example::Patch>(c.text), c.error) << c.text;
    }
}

TEST(JsonRecords, ArrayForm) {
    // Array elements fill fields in spec order: controller, universe, address.
    const auto patch = json::read_json<example::Patch>("[null, 1, 2]");
    ASSERT_TRUE(patch) << patch.message();
    EXPECT_FALSE(patch->controller.has_value());
    EXPECT_EQ(patch->universe, 1);
    EXPECT_EQ(patch->address, 2);
    // The reported length is the index of the first missing required field: in [] the default
    // fills controller and universe at index 1 is missing. In text an extra element is a syntax
    // error found at the element itself; [null, 1, 1, 5] fails at the 5, column 14.
    const Case cases[] = {
        {"[null, 1]", "invalid length 2, expected struct Patch with 3 elements at line 1 column 9"},
        {"[]", "invalid length 1, expected struct Patch with 3 elements at line 1 column 2"},
        {"[1, 1]",
         "invalid type: integer `1`, expected a formatted UUID string at line 1 column 2"},
        {"[null, 1, 1, 5]", "trailing characters at line 1 column 14"},
        {"[null, 1, 1,]", "trailing comma at line 1 column 13"},
        {"[null, 1, 1", "EOF while parsing a list at line 1 column 11"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<example::Patch>(c.text), c.error) << c.text;
    }
    // A missing key with a default fills in; the first missing required one names its index.
    EXPECT_EQ(read_error<example::Channel>(R"(["a"])"),
              "invalid length 2, expected struct Channel with 3 elements at line 1 column 5");
    // With all three elements present, the fine element in the middle is read as given.
    EXPECT_EQ(read_error<example::Channel>(R"(["a", true, 1])"), "ok");
}

TEST(JsonRecords, EnumerationsInTheText) {
    // The plain form is a name string, matched exactly.
    EXPECT_EQ(*json::read_json<example::Order>(R"("rgbw")"), example::Order::Rgbw);
    // The other form is a map whose one key is the name and whose value is null, with spaces
    // allowed.
    EXPECT_EQ(*json::read_json<example::Order>(R"({ "grb" : null })"), example::Order::Grb);
    // In text, a map with no keys fails at its closing brace, column 2. A second key fails at the
    // comma after the first entry: in {"rgb": null, the comma is column 13. A number, null or
    // array at the top fails at column 1.
    const Case cases[] = {
        {R"("RGB")",
         "unknown variant `RGB`, expected one of `rgb`, `rbg`, `grb`, `gbr`, `brg`, "
         "`bgr`, `rgbw`, `grbw` at line 1 column 5"},
        {R"({"rgb": 5})", "invalid type: integer `5`, expected unit at line 1 column 9"},
        {R"({"rgb": {}})", "invalid type: map, expected unit at line 1 column 9"},
        {"{}", "expected value at line 1 column 2"},
        {R"({"rgb": null, "x": null})", "expected value at line 1 column 13"},
        {R"({"rgb": null)", "EOF while parsing an object at line 1 column 12"},
        {R"({5: null})", "expected `\"` at line 1 column 2"},
        {"5", "expected value at line 1 column 1"},
        {"null", "expected value at line 1 column 1"},
        {"[]", "expected value at line 1 column 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<example::Order>(c.text), c.error) << c.text;
    }
    // With two names the message lists them as "`a` or `b`" instead of "one of".
    EXPECT_EQ(read_error<example::Wiring>(R"("weekly")"),
              "unknown variant `weekly`, expected `progressive` or `zigzag` at line 1 column 8");
}

std::string body_with_order(const std::string& order) {
    // The closing brace is the last byte, so on this single line the column of an error at that
    // brace equals the text's size.
    return R"({"type": "pixels", "shape": ["strip", 1, 1], "color_order": )" + order + "}";
}

// Here the enumeration is read from a union's content, which is read whole first. An empty map
// under the name is therefore accepted, unlike in plain text, and the messages differ: "expected
// map with a single key" and "expected string or map".
TEST(JsonRecords, EnumerationsInsideAUnion) {
    // Errors stand at the union's closing brace, the last byte of the text.
    const Case cases[] = {
        {R"("rgb")", "ok"},
        {R"({"rgb": null})", "ok"},
        {R"({"rgb": {}})", "ok"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"rgb": null, "bgr": null})", "invalid value: map, expected map with a single key"},
        {"5", "invalid type: integer `5`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {R"({"rgb": 5})", "invalid type: integer `5`, expected unit"},
        {R"("RGB")",
         "unknown variant `RGB`, expected one of `rgb`, `rbg`, `grb`, `gbr`, `brg`, "
         "`bgr`, `rgbw`, `grbw`"},
    };
    for (const Case& c : cases) {
        const std::string text = body_with_order(c.text);
        // Failures get the position of the last byte appended.
        EXPECT_EQ(
            read_error<example::Body>(text),
            c.error == "ok" ? "ok" : c.error + " at line 1 column " + std::to_string(text.size()))
            << text;
    }
}

TEST(JsonRecords, TaggedUnionObjectForm) {
    // The tag key may come after the fields, both for Body and for the nested Shape, and the
    // integer pitch 2 is read into a float.
    const auto last = json::read_json<example::Body>(
        R"({"color_order": "grb", "shape": {"count": 3, "pitch": 2, "shape": "strip"}, "type": "pixels"})");
    ASSERT_TRUE(last) << last.message();
    const auto& pixels = std::get<example::Pixels>(*last);
    EXPECT_EQ(pixels.color_order, example::Order::Grb);
    EXPECT_EQ(std::get<example::Strip>(pixels.shape).count, 3u);

    const Case cases[] = {
        {R"({"type": 5})",
         "invalid type: integer `5`, expected variant identifier at line 1 "
         "column 10"},
        {"{}", "missing field `type` at line 1 column 2"},
        {R"({"mode": "m"})", "missing field `type` at line 1 column 13"},
        {R"({"type":"pixels","type":"dmx"})", "duplicate field `type` at line 1 column 23"},
        {R"({"type":"laser", "x": [1,]})",
         "unknown variant `laser`, expected one of `pixels`, `dmx`, `off` at line 1 column 15"},
        {"5", "invalid type: integer `5`, expected internally tagged enum Body at line 1 column 1"},
        {R"({"type":"off","anything":[1,{"b":2}]})", "ok"},
        // The content is read whole first: its syntax errors win over its field errors.
        {R"({"type":"dmx","mode":5,"x":[1,]})", "trailing comma at line 1 column 31"},
        {R"({"type":"dmx","mode":5})",
         "invalid type: integer `5`, expected a string at line 1 column 23"},
        {R"({"type":"dmx"})", "missing field `mode` at line 1 column 14"},
        {R"({"type":"dmx","mode":"a","mode":"b"})", "duplicate field `mode` at line 1 column 36"},
        {R"({"type":"dmx","mode":"m","channels":[["a",false,1,9]]})",
         "invalid length 4, expected 3 elements in sequence at line 1 column 54"},
        {R"({"type":"dmx","mode":"m","channels":[["a"]]})",
         "invalid length 2, expected struct Channel with 3 elements at line 1 column 44"},
        {"{\"type\": \"dmx\",\n \"mode\": 1\n  }",
         "invalid type: integer `1`, expected a string at line 3 column 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<example::Body>(c.text), c.error) << c.text;
    }
}

TEST(JsonRecords, TaggedUnionArrayForm) {
    const auto dmx = json::read_json<example::Body>(R"(["dmx", "m", [["a", true, 255]]])");
    ASSERT_TRUE(dmx) << dmx.message();
    EXPECT_EQ(std::get<example::Dmx>(*dmx).channels.at(0).level, 255);
    // In array form the tag comes first and the fields follow. The reported lengths count only
    // what follows the tag: ["pixels"] lacks shape, at index 0. ["dmx","m",[],1] has three fields
    // where two are expected, and an off variant with one element expects zero.
    const Case cases[] = {
        {"[]", "missing field `type` at line 1 column 2"},
        {R"(["pixels"])",
         "invalid length 0, expected struct variant Body::Pixels with 2 elements at line 1 "
         "column 10"},
        {R"(["dmx","m",[],1])",
         "invalid length 3, expected 2 elements in sequence at line 1 "
         "column 16"},
        {R"(["off", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 10"},
        {R"(["off"])", "ok"},
        {R"([1, "m"])",
         "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<example::Body>(c.text), c.error) << c.text;
    }
}

TEST(JsonRecords, UnionInsideAUnionAcceptsAVariantIndex) {
    // Inside the content of another union, the tag may be a variant index: 1 picks Matrix, and the
    // absent wiring takes its default.
    const auto matrix = json::read_json<example::Body>(
        R"({"type":"pixels","shape":{"shape":1,"width":2,"height":3},"color_order":"rgb"})");
    ASSERT_TRUE(matrix) << matrix.message();
    const auto& shape = std::get<example::Matrix>(std::get<example::Pixels>(*matrix).shape);
    EXPECT_EQ(shape.height, 3u);
    EXPECT_EQ(shape.wiring, example::Wiring::Zigzag);
    // Index 3 is outside 0 <= i < 3, while -1 is not read as an index at all. In the array form
    // [2, 5], 2 picks Ring and radius at index 1 is missing. A tag under the wrong key reports the
    // missing "shape" key.
    const Case cases[] = {
        {R"({"type":"pixels","shape":{"shape":3},"color_order":"rgb"})",
         "invalid value: integer `3`, expected variant index 0 <= i < 3 at line 1 column 57"},
        {R"({"type":"pixels","shape":{"shape":-1},"color_order":"rgb"})",
         "invalid type: integer `-1`, expected variant identifier at line 1 column 58"},
        {R"({"type":"pixels","shape":[2, 5],"color_order":"rgb"})",
         "invalid length 1, expected struct variant Shape::Ring with 2 elements at line 1 "
         "column 52"},
        {R"({"type":"pixels","shape":{"type":"ring"},"color_order":"rgb"})",
         "missing field `shape` at line 1 column 61"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<example::Body>(c.text), c.error) << c.text;
    }
    // Straight in the text the tag must be a name.
    EXPECT_EQ(read_error<example::Shape>(R"({"shape":0,"count":1,"pitch":1})"),
              "invalid type: integer `0`, expected variant identifier at line 1 column 10");
}

TEST(JsonRecords, CommandArguments) {
    // Argument messages have no position. Keys are sorted first, so address is judged first; null
    // is described as "unit value". An extra element gets "fewer elements in array". A repeated
    // key is not an error, because sorting leaves only the last member.
    const Case cases[] = {
        // Keys are visited in ascending byte order, so "address" is judged first.
        {R"({"universe": "x", "address": "y"})", "invalid type: string \"y\", expected u16"},
        {R"({"universe": null, "address": 1})", "invalid type: unit value, expected u16"},
        {"[null, 1, 1, 1]", "invalid length 4, expected fewer elements in array"},
        {"[null, 1]", "invalid length 2, expected struct Patch with 3 elements"},
        {R"({"universe": 1, "address": 1, "universe": 2})", "ok"},
        {"{}", "missing field `universe`"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argument_error<example::Patch>(c.text), c.error) << c.text;
    }
    const auto value = json::parse_argument(R"({"universe": 1, "address": 1, "universe": 7})");
    // The later of the two repeated values, 7, is the one read.
    EXPECT_EQ(json::read_argument<example::Patch>(*value)->universe, 7);
    // Arguments are looked up by key in the request's object.
    const auto request = json::parse_argument(R"({"patch": {"universe": 2, "address": 3}})");
    // find_member returns the value under the key, null when the key is absent, and read_argument
    // reads that value directly.
    ASSERT_NE(json::find_member(*request, "patch"), nullptr);
    EXPECT_EQ(json::read_argument<example::Patch>(*json::find_member(*request, "patch"))->address,
              3);
    EXPECT_EQ(json::find_member(*request, "missing"), nullptr);
    // An enumeration argument takes null only as the one key's value.
    EXPECT_EQ(argument_error<example::Order>(R"({"rgb": {}})"), "invalid type: map, expected unit");
    EXPECT_EQ(argument_error<example::Order>(R"({"rgb": null})"), "ok");
    EXPECT_EQ(argument_error<example::Order>("[]"),
              "invalid type: sequence, expected string or map");
    // Inside a union's content the rules of gathered content apply.
    EXPECT_EQ(
        argument_error<example::Body>(
            R"({"type":"pixels","shape":{"shape":0,"count":1,"pitch":1},"color_order":{"rgb":{}}})"),
        "ok");
    EXPECT_EQ(
        argument_error<example::Body>(R"({"type":"dmx","mode":"m","channels":[["a",false,1,9]]})"),
        "invalid length 4, expected 3 elements in sequence");
    EXPECT_EQ(argument_error<example::Body>(R"({"type":0})"),
              "invalid type: integer `0`, expected variant identifier");
}

}  // namespace

namespace {

// One rule for every path: under a key no reader names, a number beyond the double range is a
// well-formed value passed over; read as a number it fails.
TEST(JsonRecords, ANumberBeyondTheDoubleRangeIsPassedOverUnderAnUnknownKeyOnEveryPath) {
    // The out-of-range case fails at the number's last byte: 1e400 spans columns 14 to 18.
    const Case text_cases[] = {
        {R"({"universe": 1, "address": 1, "x": 1e400})", "ok"},
        {R"({"x": [-1e400, {"y": 1e999}], "universe": 1, "address": 1})", "ok"},
        {R"({"universe": 1e400, "address": 1})", "number out of range at line 1 column 18"},
    };
    for (const Case& c : text_cases) {
        EXPECT_EQ(read_error<example::Patch>(c.text), c.error) << c.text;
        // The argument path gives the same message with the position cut off at " at line".
        EXPECT_EQ(argument_error<example::Patch>(c.text),
                  c.error.substr(0, c.error.find(" at line")))
            << c.text;
    }
    // Inside a union's content, read whole first; errors stand at its closing brace.
    const Case content_cases[] = {
        {R"({"type":"dmx","mode":"m","zz":1e400})", "ok"},
        {R"({"type":"off","zz":1e400})", "ok"},
        {R"({"type":"pixels","shape":{"shape":"strip","count":1,"pitch":1,"zz":1e400},"color_order":"rgb"})",
         "ok"},
        {R"({"type":"pixels","shape":{"shape":"strip","count":1,"pitch":1e400},"color_order":"rgb"})",
         "number out of range"},
        {R"({"type":"pixels","shape":["strip",1,1],"color_order":1e400})", "number out of range"},
        {R"({"type":"pixels","shape":["strip",1,1],"color_order":{"rgb":1e400}})",
         "number out of range"},
    };
    for (const Case& c : content_cases) {
        EXPECT_EQ(
            read_error<example::Body>(c.text),
            c.error == "ok" ? "ok" : c.error + " at line 1 column " + std::to_string(c.text.size()))
            << c.text;
        // Here the expected argument message is the bare text, with no position added.
        EXPECT_EQ(argument_error<example::Body>(c.text), c.error) << c.text;
    }
}

// What a message quotes of what it found is cut to a short piece.
TEST(JsonRecords, MessagesQuoteOnlyAPieceOfWhatTheyFound) {
    // A quoted piece keeps 64 characters and then ends with an ellipsis character.
    const std::string long_text(5000, 'x');
    const std::string piece = std::string(64, 'x') + "\u2026";
    const std::string digits(300, '9');  // too wide for 64 bits, within the double range
    EXPECT_EQ(argument_error<example::Patch>(R"({"universe":")" + long_text + R"(","address":1})"),
              "invalid type: string \"" + piece + "\", expected u16");
    // A 300-digit integer is still reported as an integer value. Its quote is cut to 64 digits and
    // an ellipsis, just like a long string.
    EXPECT_EQ(argument_error<example::Patch>(R"({"universe":)" + digits + R"(,"address":1})"),
              "invalid value: integer `" + std::string(64, '9') + "\u2026`, expected u16");
    // An unknown tag name is cut the same way inside its backquotes.
    EXPECT_EQ(argument_error<example::Body>(R"({"type":")" + long_text + R"("})"),
              "unknown variant `" + piece + "`, expected one of `pixels`, `dmx`, `off`");
}

}  // namespace
