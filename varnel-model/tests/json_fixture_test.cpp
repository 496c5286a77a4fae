#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varnel/json/testing/json_test_support.hpp"
#include "varnel/model/fixture_json.hpp"

namespace {

namespace json = varnel::json;
namespace model = varnel::model;
using json_test::read_error;

// A quoted Id in text form and the smallest dmx body, reused to build larger documents.
constexpr std::string_view kId = R"("67e55044-10b1-426f-9247-bb680e5fe0c8")";
constexpr std::string_view kDmx = R"({"type": "dmx", "mode": {"name": "1ch", "channels": []}})";

struct Case {
    std::string text;
    std::string error;  // without the position; "ok" for a good read
    std::string at;     // the text up to the place of the error, when it is not the end
};

// The error with its position: the column of the last byte of `c.at` (or of the whole text).
std::string with_position(const Case& c) {
    // Good reads pass "ok" through unchanged, so good and bad reads share one table.
    if (c.error == "ok") {
        return "ok";
    }
    const std::string& upto = c.at.empty() ? c.text : c.at;
    // The marker must be a prefix of the text, or the column would point somewhere else; a
    // mismatch fails the test.
    EXPECT_EQ(c.text.compare(0, upto.size(), upto), 0) << "bad marker in " << c.text;
    // Columns start at 1, so the prefix length is the column of its last byte: the marker "[5"
    // puts the error on the 5, at column 2.
    return c.error + " at line 1 column " + std::to_string(upto.size());
}

std::string fixture(const std::string& extra) {
    // Builds a map-form fixture with only id, name and body; `extra` must begin with a comma and
    // adds keys before the closing brace.
    return R"({"id": )" + std::string(kId) + R"(, "name": "a", "body": )" + std::string(kDmx) +
           extra + "}";
}

// `text` up to and including the last occurrence of `needle`.
std::string upto(const std::string& text, const std::string& needle) {
    // The last occurrence is taken, so a marker such as "1" lands past any digits inside the id or
    // body.
    return text.substr(0, text.rfind(needle) + needle.size());
}

TEST(FixtureJson, FixtureRecord) {
    const std::string id(kId);
    const std::string dmx(kDmx);
    // Two elements are too few for the array form of Fixture; the error is reported at the inner
    // closing bracket.
    const std::string short_array = "[[" + id + R"(, "a"]])";
    // Eight elements, one past the seven fields, so the read stops at the extra 1.
    const std::string long_array =
        "[[" + id + R"(, "a", "", )" + dmx + R"(, [0, 0, 0], 0, null, 1]])";
    // Keys are matched with case: "Name" is skipped as unknown, and the missing `name` is reported
    // at the record's closing brace.
    const std::string renamed = R"([{"id": )" + id + R"(, "Name": "a", "body": )" + dmx + "}]";
    // A repeated key fails at its second occurrence, before the missing body is noticed.
    const std::string twice = R"([{"id": )" + id + R"(, "name": "a", "name": "a"}])";
    // Origin and rotation may be left out but may not be null; a null there fails at the null.
    const std::string null_origin = "[" + fixture(R"(, "origin": null)") + "]";
    const std::string null_rotation = "[" + fixture(R"(, "rotation": null)") + "]";
    const std::string short_origin = "[" + fixture(R"(, "origin": [1, 2])") + "]";
    const std::string long_origin = "[" + fixture(R"(, "origin": [1, 2, 3, 4])") + "]";
    // A four-element array reads fine, so origin, rotation and patch may also be left out of the
    // array form. A two-element origin is too short and a four-element one fails at its extra
    // value.
    const Case cases[] = {
        {"[" + fixture("") + "]", "ok", ""},
        {short_array, "invalid length 3, expected struct Fixture with 7 elements",
         upto(short_array, "\"a\"]")},
        {"[[" + id + R"(, "a", "", )" + dmx + "]]", "ok", ""},
        {long_array, "trailing characters", upto(long_array, "1")},
        {renamed, "missing field `name`", upto(renamed, "}")},
        {twice, "duplicate field `name`", upto(twice, "\"name\"")},
        {null_origin, "invalid type: null, expected struct Position", upto(null_origin, "null")},
        {null_rotation, "invalid type: null, expected f32", upto(null_rotation, "null")},
        {"null", "invalid type: null, expected a sequence", ""},
        {"[5]", "invalid type: integer `5`, expected struct Fixture", "[5"},
        {short_origin, "invalid length 2, expected struct Position with 3 elements",
         upto(short_origin, "2]")},
        {long_origin, "trailing characters", upto(long_origin, "4")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<std::vector<model::Fixture>>(c.text), with_position(c)) << c.text;
    }
}

// A fixture read with only id, name and body writes all seven keys: def_id as "", origin at zero,
// rotation 0.0 and patch null. The dmx mode gains an empty heads list, and floats are written with
// a decimal point.
TEST(FixtureJson, MinimalFixtureWritesAllSevenKeys) {
    const auto read = json::read_json<model::Fixture>(fixture(""));
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(json::write_json_pretty(*read), R"({
  "id": "67e55044-10b1-426f-9247-bb680e5fe0c8",
  "name": "a",
  "def_id": "",
  "body": {
    "type": "dmx",
    "mode": {
      "name": "1ch",
      "channels": [],
      "heads": []
    }
  },
  "origin": {
    "x": 0.0,
    "y": 0.0,
    "z": 0.0
  },
  "rotation": 0.0,
  "patch": null
})");
}

// Reads an optional Patch on its own and gives "ok" or the message with its position.
std::string patch_error(const std::string& patch) {
    const auto result = json::read_json<std::optional<model::Patch>>(patch);
    return result ? "ok" : result.message();
}

TEST(FixtureJson, Patches) {
    // A null patch and a left-out patch both read as empty.
    EXPECT_FALSE(json::read_json<model::Fixture>(fixture(R"(, "patch": null)"))->patch);
    EXPECT_FALSE(json::read_json<model::Fixture>(fixture(""))->patch);
    // An address of 600 reads back as given.
    const auto odd =
        json::read_json<model::Fixture>(fixture(R"(, "patch": {"universe": 0, "address": 600})"));
    ASSERT_TRUE(odd) << odd.message();
    EXPECT_EQ(odd->patch->address, 600);
    // Missing keys in a patch map are reported at its closing brace, while a value too large for
    // u16 is reported at the number. In array form, the first element may be null or an Id string,
    // and the two numbers that follow are required.
    const Case cases[] = {
        {"{}", "missing field `universe`", ""},
        {R"({"universe": 1})", "missing field `address`", ""},
        {R"({"universe": 70000, "address": 1})", "invalid value: integer `70000`, expected u16",
         R"({"universe": 70000)"},
        {"[null, 1, 1]", "ok", ""},
        {"[]", "invalid length 1, expected struct Patch with 3 elements", ""},
        {"[null, 1]", "invalid length 2, expected struct Patch with 3 elements", ""},
        {R"([")" + std::string(kId.substr(1, 36)) + R"(", 1, 1])", "ok", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patch_error(c.text), with_position(c)) << c.text;
    }
}

// Builds a pixels body from a shape and a color order, grb unless given.
std::string pixels(const std::string& shape, const std::string& order = R"("grb")") {
    return R"({"type": "pixels", "shape": )" + shape + R"(, "color_order": )" + order + "}";
}

TEST(FixtureJson, BodiesAndShapes) {
    // Inside a shape map, the variant is chosen by its own "shape" key; a "type" key there doesn't
    // count, as the third case shows.
    const std::string strip = R"({"shape": "strip", "count": 60, "pitch": 1})";
    // The array form of a matrix takes at most five values after its name, and a shape may be
    // chosen by its index, with 3 beyond the three variants. A color order is a string or a
    // single-key map whose value is null or {}. Keys foreign to the chosen body, such as "mode" on
    // pixels or "shape" on dmx, are skipped.
    const Case cases[] = {
        {pixels(strip), "ok", ""},
        {R"({"shape": )" + strip + R"(, "color_order": "grb", "type": "pixels"})", "ok", ""},
        {pixels(R"({"type": "strip", "count": 60, "pitch": 1})"), "missing field `shape`", ""},
        {pixels(R"(["matrix", 2, 3, 1, "progressive", "top_left", 1])"),
         "invalid length 6, expected 5 elements in sequence", ""},
        {pixels(R"({"shape": "matrix", "width": 2, "height": 3, "pitch": 1, "wiring": null})"),
         "invalid type: null, expected string or map", ""},
        {pixels(R"(["matrix", 2, 3, 1, null])"), "invalid type: null, expected string or map", ""},
        {pixels(R"({"shape": 3})"), "invalid value: integer `3`, expected variant index 0 <= i < 3",
         ""},
        {pixels(R"({"shape": 1.5})"),
         "invalid type: floating point `1.5`, expected variant identifier", ""},
        {pixels(R"({"shape": "hex"})"),
         "unknown variant `hex`, expected one of `strip`, `matrix`, `ring`", ""},
        {R"({"type": 0})", "invalid type: integer `0`, expected variant identifier",
         R"({"type": 0)"},
        {R"({"type": "Pixels"})", "unknown variant `Pixels`, expected `pixels` or `dmx`",
         R"({"type": "Pixels")"},
        {pixels(strip, R"("RGB")"),
         "unknown variant `RGB`, expected one of `rgb`, `rbg`, `grb`, `gbr`, `brg`, `bgr`, "
         "`rgbw`, `grbw`",
         ""},
        {pixels(strip, R"({"grb": null})"), "ok", ""},
        {pixels(strip, R"({"grb": {}})"), "ok", ""},
        {pixels(strip, R"({"grb": 1})"), "invalid type: integer `1`, expected unit", ""},
        {pixels(strip, "{}"), "invalid value: map, expected map with a single key", ""},
        {pixels(strip, "3"), "invalid type: integer `3`, expected string or map", ""},
        {R"({"type": "pixels", "mode": 1, "shape": )" + strip + R"(, "color_order": "rgb"})", "ok",
         ""},
        {R"({"type": "dmx", "shape": 5, "color_order": 1, "mode": {"name": "m", "channels": []}})",
         "ok", ""},
        {R"({"type": "pixels"})", "missing field `shape`", ""},
        {pixels(R"({"shape": "strip", "count": -1, "pitch": 1})"),
         "invalid value: integer `-1`, expected u32", ""},
        {pixels(R"({"shape": "ring", "count": 1.0, "radius": 1})"),
         "invalid type: floating point `1.0`, expected u32", ""},
        {pixels(R"({"shape": "ring", "count": 1, "radius": "1"})"),
         "invalid type: string \"1\", expected f32", ""},
        {"null", "invalid type: null, expected internally tagged enum FixtureBody", ""},
        {pixels("5"), "invalid type: integer `5`, expected internally tagged enum PixelShape", ""},
        {R"(["pixels", ["strip", 1, 2], "grb"])", "ok", ""},
        {R"(["dmx"])", "invalid length 0, expected struct variant FixtureBody::Dmx with 1 element",
         ""},
        {R"(["dmx", {"name": "m", "channels": []}, 1])",
         "invalid length 2, expected 1 element in sequence", ""},
        {R"(["pixels", ["ring", 1]])",
         "invalid length 1, expected struct variant PixelShape::Ring with 2 elements", ""},
    };
    // Most markers are empty because an error inside the body content is reported at the end of
    // the text, while a bad "type" value is reported where it stands.
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<model::FixtureBody>(c.text), with_position(c)) << c.text;
    }
}

// The array shape ["matrix", 4, 5, 2] leaves wiring and start at zigzag and top_left. Writing
// gives the map form with every field, and pitch as a float.
TEST(FixtureJson, ShapesRoundTripWithTheirDefaults) {
    const auto body = json::read_json<model::FixtureBody>(
        R"({"color_order": "rgbw", "type": "pixels", "shape": ["matrix", 4, 5, 2]})");
    ASSERT_TRUE(body) << body.message();
    const auto& matrix = std::get<model::MatrixShape>(std::get<model::PixelBody>(*body).shape);
    EXPECT_EQ(matrix.wiring, model::Wiring::zigzag);
    EXPECT_EQ(matrix.start, model::StartCorner::top_left);
    EXPECT_EQ(json::write_json_compact(*body),
              R"({"type":"pixels","shape":{"shape":"matrix","width":4,"height":5,"pitch":2.0,)"
              R"("wiring":"zigzag","start":"top_left"},"color_order":"rgbw"})");
    // "shape": 1 picks matrix by index, and a left-out wiring is filled in while start is taken as
    // given.
    const auto index = json::read_json<model::FixtureBody>(
        R"({"type": "pixels", "shape": {"shape": 1, "width": 1, "height": 1, "pitch": 1,
            "start": "bottom_right"}, "color_order": "rgb"})");
    ASSERT_TRUE(index) << index.message();
    EXPECT_EQ(std::get<model::MatrixShape>(std::get<model::PixelBody>(*index).shape).start,
              model::StartCorner::bottom_right);
    // Foreign keys are dropped.
    const auto dmx = json::read_json<model::FixtureBody>(
        R"({"type": "dmx", "shape": 5, "mode": {"name": "m", "channels": []}})");
    // The dmx body writes back only type and mode, and the mode gains an empty heads list.
    EXPECT_EQ(json::write_json_compact(*dmx),
              R"({"type":"dmx","mode":{"name":"m","channels":[],"heads":[]}})");
}

// Wraps a mode value in a dmx body.
std::string mode(const std::string& inner) {
    return R"({"type": "dmx", "mode": )" + inner + "}";
}

TEST(FixtureJson, DmxModesAndChannels) {
    // Builds a one-channel mode; `fields` is spliced in after "attribute": so a case can add
    // further keys.
    const auto channel = [](const std::string& fields) {
        return mode(R"({"name": "m", "channels": [{"name": "Dimmer", "attribute": )" + fields +
                    "}]}");
    };
    // A channel map needs only name and attribute. The array form needs five values: name,
    // attribute, fine, default and head. fine must be a boolean, default a u8 and head a u16.
    // Heads are three-element arrays or x, y, z maps, and may be left out but not null.
    const Case cases[] = {
        {channel(R"("intensity")"), "ok", ""},
        {channel(R"("Intensity")"),
         "unknown variant `Intensity`, expected one of `intensity`, `red`, `green`, `blue`, "
         "`white`, `warm_white`, `cold_white`, `amber`, `cyan`, `magenta`, `yellow`, `lime`, "
         "`uv`, `color_temperature`, `pan`, `tilt`, `strobe`, `other`",
         ""},
        {channel(R"({"red": null})"), "ok", ""},
        {channel(R"({"red": {}})"), "ok", ""},
        {channel(R"({"red": 1})"), "invalid type: integer `1`, expected unit", ""},
        {channel("3"), "invalid type: integer `3`, expected string or map", ""},
        {channel(R"("red", "fine": 1)"), "invalid type: integer `1`, expected a boolean", ""},
        {channel(R"("red", "default": 256)"), "invalid value: integer `256`, expected u8", ""},
        {channel(R"("red", "head": 65536)"), "invalid value: integer `65536`, expected u16", ""},
        {channel(R"("red", "attribute": "red")"), "duplicate field `attribute`", ""},
        {mode(R"({"name": "m", "channels": [{"name": "a"}]})"), "missing field `attribute`", ""},
        {mode(R"({"name": "m", "channels": [["a"]]})"),
         "invalid length 1, expected struct DmxChannel with 5 elements", ""},
        {mode(R"({"name": "m", "channels": [["a", "red", true, 1, 2, 3]]})"),
         "invalid length 6, expected 5 elements in sequence", ""},
        {mode(R"({"name": "m", "channels": [5]})"),
         "invalid type: integer `5`, expected struct DmxChannel", ""},
        {mode(R"({"name": "m", "channels": [], "heads": null})"),
         "invalid type: null, expected a sequence", ""},
        {mode(R"({"name": "m", "channels": null})"), "invalid type: null, expected a sequence", ""},
        {mode(R"({"name": "m", "channels": [], "heads": [[1, 2, 3, 4]]})"),
         "invalid length 4, expected 3 elements in sequence", ""},
        {mode(R"({"name": "m", "channels": [], "heads": [{"x": 1, "y": 2, "zz": 3}]})"),
         "missing field `z`", ""},
        {mode(R"({"channels": []})"), "missing field `name`", ""},
        {mode(R"(["m"])"), "invalid length 1, expected struct DmxMode with 3 elements", ""},
        {mode(R"(["m", [], [], 1])"), "invalid length 4, expected 3 elements in sequence", ""},
        {mode("null"), "invalid type: null, expected struct DmxMode", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_error<model::FixtureBody>(c.text), with_position(c)) << c.text;
    }
    const auto body = json::read_json<model::FixtureBody>(channel(R"("intensity")"));
    ASSERT_TRUE(body);
    // at(0) throws instead of reading past an empty channel list.
    const model::DmxChannel& read = std::get<model::DmxBody>(*body).mode.channels.at(0);
    // Left-out channel fields read as fine false, default 0 and head 0, and writing puts all five
    // keys back.
    EXPECT_EQ(read, (model::DmxChannel{"Dimmer", model::DmxAttribute::intensity, false, 0, 0}));
    EXPECT_EQ(json::write_json_compact(read),
              R"({"name":"Dimmer","attribute":"intensity","fine":false,"default":0,"head":0})");
}

// Each matcher compares the whole key exactly, case and trailing space included, and gives ignore
// for anything else; the field versions take the key as raw bytes.
TEST(FixtureJson, KeyMatchers) {
    using model::DmxChannelKey;
    using model::MatrixKey;
    EXPECT_EQ(model::match_dmx_channel_key("default"), DmxChannelKey::default_value);
    EXPECT_EQ(model::match_dmx_channel_key("head"), DmxChannelKey::head);
    EXPECT_EQ(model::match_dmx_channel_key("Name"), DmxChannelKey::ignore);
    EXPECT_EQ(model::match_dmx_channel_key("name "), DmxChannelKey::ignore);
    const std::uint8_t fine[] = {'f', 'i', 'n', 'e'};
    EXPECT_EQ(model::match_dmx_channel_field(fine), DmxChannelKey::fine);
    EXPECT_EQ(model::match_matrix_key("wiring"), MatrixKey::wiring);
    EXPECT_EQ(model::match_matrix_key("type"), MatrixKey::ignore);
    const std::uint8_t start[] = {'s', 't', 'a', 'r', 't'};
    EXPECT_EQ(model::match_matrix_field(start), MatrixKey::start);
}

TEST(FixtureJson, FixtureListRoundTrip) {
    // Two fixtures cover both body kinds, a ring shape, a patch, heads, and the u8 and u16 maxima
    // 255 and 65535.
    std::vector<model::Fixture> fixtures(2);
    fixtures[0].id.bytes[0] = 1;
    fixtures[0].name = "Strip 1";
    fixtures[0].def_id = "quillmark/strip";
    fixtures[0].body = model::PixelBody{model::RingShape{12, 0.25f}, model::ColorOrder::bgr};
    // Values such as 1e-7 and -2.0 check that written floats read back equal.
    fixtures[0].origin = {1.5f, -2.0f, 1e-7f};
    fixtures[0].rotation = 45.0f;
    fixtures[0].patch = model::Patch{fixtures[1].id, 2, 511};
    fixtures[1].name = "Dimmer";
    fixtures[1].body =
        model::DmxBody{model::DmxMode{"2ch",
                                      {{"Dim", model::DmxAttribute::intensity, false, 0, 1},
                                       {"Fine", model::DmxAttribute::other, true, 255, 65535}},
                                      {{0, 0, 0}, {1, 2, 3}}}};
    const std::string text = json::write_json_pretty(fixtures);
    const auto back = json::read_json<std::vector<model::Fixture>>(text);
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(*back, fixtures);
    // Writing the read list again gives the same text, so writer and reader agree in both
    // directions.
    EXPECT_EQ(json::write_json_pretty(*back), text);
}

}  // namespace
