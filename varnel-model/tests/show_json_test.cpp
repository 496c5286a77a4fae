// The JSON form of the show content and of the whole project: round trips, defaults, the
// failure messages with their positions, and the nesting limit.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "varnel/json/testing/json_test_support.hpp"
#include "varnel/model/base64_json.hpp"
#include "varnel/model/canvas_json.hpp"
#include "varnel/model/effect_json.hpp"
#include "varnel/model/group_json.hpp"
#include "varnel/model/layer_json.hpp"
#include "varnel/model/modifiers_json.hpp"
#include "varnel/model/project_json.hpp"
#include "varnel/model/timeline_json.hpp"
#include "varnel/model/trigger_json.hpp"

namespace {

namespace json = varnel::json;
using namespace varnel::model;
using json_test::read_error;

// Reads a data file from the directory named by QM_TEST_DATA_DIR in binary mode, so line endings
// arrive untranslated for the byte comparison. A file that can't be opened yields an empty string,
// which the caller's ASSERT_FALSE catches.
std::string read_file(const std::string& name) {
    std::ifstream in(std::string(QM_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class T>
T read_ok(std::string_view text) {
    // A failed read is recorded with the input and its message, but the test goes on with a
    // default-built T, so later expectations still run and report against defaults.
    auto result = json::read_json<T>(text);
    EXPECT_TRUE(result) << text << ": " << result.message();
    return result ? std::move(*result) : T{};
}

// Read, then written pretty again.
template <class T>
std::string rewrite(std::string_view text) {
    // Reading then writing pretty turns any accepted input into the writer's single canonical
    // text, which is what the tests compare against.
    return json::write_json_pretty(read_ok<T>(text));
}

TEST(ShowJson, SampleProjectRoundTripsByteForByte) {
    const std::string text = read_file("show_project.json");
    ASSERT_FALSE(text.empty());
    const Project project = read_ok<Project>(text);
    // The writer must reproduce the file exactly, so any change to key order, number formatting or
    // indentation in the writer breaks this check.
    EXPECT_EQ(json::write_json_pretty(project), text);

    EXPECT_EQ(project.fixtures.size(), 2u);
    EXPECT_EQ(project.layers.size(), 21u);
    // A layer read with only a group takes that group as its target.
    EXPECT_EQ(project.layers[19].target.items,
              std::vector<TargetItem>{TargetGroup{project.groups[1].id}});
    ASSERT_TRUE(project.canvas.background.has_value());
    // After reading, the background's data holds raw bytes, here the two bytes A and B.
    EXPECT_EQ(project.canvas.background->data, (std::vector<std::uint8_t>{'A', 'B'}));
}

TEST(ShowJson, PatchedStripProjectText) {
    constexpr std::string_view kText = R"({
  "format_version": 1,
  "name": "Quillmark",
  "controllers": [],
  "fixtures": [
    {
      "id": "0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64",
      "name": "Strip 1",
      "def_id": "quillmark/strip",
      "body": {
        "type": "pixels",
        "shape": {
          "shape": "strip",
          "count": 60,
          "pitch": 1.0
        },
        "color_order": "rgbw"
      },
      "origin": {
        "x": 0.0,
        "y": 0.0,
        "z": 0.0
      },
      "rotation": 0.0,
      "patch": {
        "controller": null,
        "universe": 1,
        "address": 1
      }
    }
  ],
  "groups": [],
  "layers": [],
  "timelines": [],
  "triggers": [],
  "media": [],
  "canvas": {
    "grid": 0.5,
    "snap": true,
    "pixel_size": 0.6,
    "background": null
  }
})";
    // Built by hand to match kText. Every key is written even when empty or null, in a fixed
    // order, and floats keep a fractional part such as 1.0 and 0.0.
    Project project;
    project.name = "Quillmark";
    Fixture strip;
    strip.id = Id{{0x0b, 0x7e, 0x2f, 0x4c, 0x9a, 0x31, 0x4d, 0x6e, 0x8f, 0x20, 0x5c, 0x1a, 0x7d,
                   0x3e, 0x9b, 0x64}};
    strip.name = "Strip 1";
    strip.def_id = "quillmark/strip";
    strip.body = PixelBody{StripShape{60, 1.0f}, ColorOrder::rgbw};
    strip.patch = Patch{std::nullopt, 1, 1};
    project.fixtures.push_back(strip);

    json::Writer writer(json::Layout::Pretty);
    write_project_pretty(writer, project);
    EXPECT_EQ(writer.text(), kText);

    json::TextReader reader(kText);
    Project read;
    // read_project succeeding is not enough; finish must succeed too, and on failure
    // error().display() gives the text.
    ASSERT_TRUE(read_project(reader, read) && reader.finish()) << reader.error().display();
    EXPECT_EQ(read, project);
}

TEST(ShowJson, BareProjectIsWrittenWithEveryKey) {
    constexpr std::string_view kWritten = R"({
  "format_version": 7,
  "name": "Quillmark",
  "controllers": [],
  "fixtures": [],
  "groups": [],
  "layers": [],
  "timelines": [],
  "triggers": [],
  "media": [],
  "canvas": {
    "grid": 0.5,
    "snap": true,
    "pixel_size": 0.6,
    "background": null
  }
})";
    // The unknown key notes is passed over and missing keys take defaults. A two-element array
    // fills format_version and name by position. An empty array for canvas gives default canvas
    // settings. All three inputs rewrite to the same full text.
    EXPECT_EQ(rewrite<Project>(R"({"format_version": 7, "name": "Quillmark", "notes": [1, 2]})"),
              kWritten);
    EXPECT_EQ(rewrite<Project>(R"([7, "Quillmark"])"), kWritten);
    EXPECT_EQ(rewrite<Project>(R"({"name": "Quillmark", "canvas": [], "format_version": 7})"),
              kWritten);
}

TEST(ShowJson, DefaultsOfShowRecords) {
    // A layer with only its required keys.
    const Layer layer =
        read_ok<Layer>(R"({"id": "33333333-3333-4333-8333-333333333301", "name": "l",)"
                       R"( "effect": {"type": "solid", "color": "#ff0000"}})");
    EXPECT_TRUE(layer.enabled);
    EXPECT_EQ(layer.target, default_layer_target());
    EXPECT_EQ(layer.modifiers, Modifiers{});
    EXPECT_EQ(layer.blend, BlendMode::normal);
    EXPECT_EQ(layer.opacity, 1.0f);

    // Both a target and a group: the target wins.
    const Layer both =
        read_ok<Layer>(R"({"id": "33333333-3333-4333-8333-333333333301", "name": "l",)"
                       R"( "target": {"items": [], "order": "members"},)"
                       R"( "group": "22222222-2222-4222-8222-222222222221",)"
                       R"( "effect": {"type": "solid", "color": "#ff0000"}})");
    // The target's empty items list is kept as it is, not filled from the group.
    EXPECT_TRUE(both.target.items.empty());

    // In the array form the first element is buddy; offset here comes as a one-key object; an
    // empty object gives all defaults.
    EXPECT_EQ(read_ok<Modifiers>("[3]").buddy, 3u);
    EXPECT_EQ(read_ok<Modifiers>(R"({"offset": {"radial": null}, "speed": 9})").offset,
              OffsetMode::radial);
    EXPECT_EQ(read_ok<Modifiers>("{}"), Modifiers{});

    // The array form gives id, name and length by position; end, priority and target take their
    // defaults.
    const auto timeline = read_ok<Timeline>(R"(["44444444-4444-4444-8444-444444444441", "t", 1])");
    EXPECT_EQ(timeline.end, TimelineEnd::loop);
    EXPECT_EQ(timeline.priority, TimelinePriority::normal);
    EXPECT_EQ(timeline.target, default_layer_target());

    // Keys a variant doesn't use, such as minute for startup and timeline for stop_all, are passed
    // over rather than rejected.
    const auto trigger = read_ok<Trigger>(
        R"({"id": "66666666-6666-4666-8666-666666666661", "name": "t",)"
        R"( "when": {"minute": 3, "type": "startup"}, "action": {"type": "stop_all", "timeline": 1}})");
    EXPECT_TRUE(trigger.enabled);
    EXPECT_TRUE(std::holds_alternative<WhenStartup>(trigger.when));

    // Enumerations straight in the text also come as a one-key object holding null.
    EXPECT_EQ(read_ok<Layer>(R"({"id": "33333333-3333-4333-8333-333333333301", "name": "l",)"
                             R"( "blend": {"screen": null}, "effect": ["solid", "#ffffff"]})")
                  .blend,
              BlendMode::screen);
    EXPECT_EQ(read_ok<Timeline>(R"({"id": "44444444-4444-4444-8444-444444444441", "name": "t",)"
                                R"( "length": 1, "priority": {"high": null}})")
                  .priority,
              TimelinePriority::high);
    // A one-element target array gives only items, and order defaults to members; the item itself
    // uses the array form with the tag first.
    const auto target =
        read_ok<Target>(R"([[["fixture", "0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64"]]])");
    ASSERT_EQ(target.items.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TargetFixture>(target.items[0]));
    EXPECT_EQ(target.order, PixelOrder::members);
    // The type tag decides the variant even when it comes after other keys, and fixture is then
    // ignored for all.
    EXPECT_TRUE(std::holds_alternative<TargetAll>(read_ok<TargetItem>(
        R"({"fixture": "0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64", "type": "all"})")));

    const auto member = read_ok<GroupMember>(R"(["0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64"])");
    EXPECT_FALSE(member.pixels.has_value());

    // A one-element canvas array sets grid alone; snap and pixel_size keep their defaults.
    const auto canvas = read_ok<CanvasSettings>("[0.25]");
    EXPECT_EQ(canvas.grid, 0.25f);
    EXPECT_TRUE(canvas.snap);
    EXPECT_EQ(canvas.pixel_size, 0.6f);
}

TEST(ShowJson, EffectFormsAndTexts) {
    struct Case {
        std::string_view text;
        std::string_view written;
    };
    // The expected outputs show the writer's rules. The tag comes first and colours are lower
    // case, with TRANSPARENT written as transparent. A one-key shape object with an empty map is
    // written as the plain name. media defaults to null, with fit set to fit. Whole numbers are
    // written as 1.0 and 90.0.
    const Case cases[] = {
        // Tag after the fields, extra keys holding anything are passed over.
        {R"({"color": "#FF0000", "width": 1, "x": {"y": [1, {}]}, "type": "solid"})",
         "{\n  \"type\": \"solid\",\n  \"color\": \"#ff0000\"\n}"},
        {R"(["comet", "#00ff00", "TRANSPARENT", 0.25])",
         "{\n  \"type\": \"comet\",\n  \"color\": \"#00ff00\",\n  \"background\": "
         "\"transparent\",\n  \"length\": 0.25\n}"},
        {R"({"type": "pulse", "color": "#000000", "background": "#ffffff", "shape": {"square": {}}})",
         "{\n  \"type\": \"pulse\",\n  \"color\": \"#000000\",\n  \"background\": \"#ffffff\",\n"
         "  \"shape\": \"square\"\n}"},
        {R"({"type": "media", "speed": 1})",
         "{\n  \"type\": \"media\",\n  \"media\": null,\n  \"fit\": \"fit\",\n  \"speed\": 1.0\n}"},
        {R"({"type": "spiral", "colors": [], "arms": 2.5, "twist": 90})",
         "{\n  \"type\": \"spiral\",\n  \"colors\": [],\n  \"arms\": 2.5,\n  \"twist\": 90.0\n}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rewrite<EffectSpec>(c.text), c.written) << c.text;
    }
}

TEST(ShowJson, MediaBase64) {
    struct Case {
        std::string_view text;
        std::string_view bytes;
    };
    const Case decodes[] = {
        {"QUJD", "ABC"}, {"QU JD", "ABC"}, {"QUJD\r\n", "ABC"}, {"QQ==", "A"},
        {"QQ", "A"},     {"", ""},         {"Q", ""},           {"QQ==QQ==", "\x41\x04\x10"}};
    for (const Case& c : decodes) {
        const auto bytes = decode_media_base64(c.text);
        ASSERT_TRUE(bytes) << c.text;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes) << c.text;
    }
    // Tab is not skipped the way space and CR/LF are, and the URL-safe characters - and _ are
    // refused, all with one message.
    for (const std::string_view bad : {"QUJD\t", "QU-D", "QU_D"}) {
        const auto bytes = decode_media_base64(bad);
        ASSERT_FALSE(bytes) << bad;
        EXPECT_EQ(bytes.message(), "media data isn't valid base64");
    }
    // The encoder pads to a multiple of four characters: one byte gives QQ== and two give QUI=.
    const Case encodes[] = {{"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}};
    for (const Case& c : encodes) {
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(encode_media_base64(bytes), c.text);
    }
}

// A table row: read parses text as one type and returns its error text; read_error gives ok when
// the read succeeds, as the nesting test shows.
struct Failure {
    std::string (*read)(std::string_view);
    std::string_view text;
    std::string_view message;
};

void expect_failures(std::span<const Failure> cases) {
    for (const Failure& c : cases) {
        EXPECT_EQ(c.read(c.text), c.message) << c.text;
    }
}

// Function pointers to read_error instances, so one table of Failure rows can mix types.
constexpr auto effect = &read_error<EffectSpec>;
constexpr auto layer = &read_error<Layer>;

// Every message ends with the line and column where the reader stood when it gave up. For a
// missing field that is the closing brace, so the 17-character {"type": "solid"} reports column
// 17. For a duplicate key it is the end of the repeated key, column 24. For a bad value it is the
// end of that value.
TEST(ShowJson, EffectFailures) {
    // A wave's background must be given, may not be null, and is checked with the optional-colour
    // text; gradient colours refuse transparent. In the tuple form the reported length is not the
    // count given: a two-element comet reports 1, matching the place of its first element without
    // a default. A media tuple reports 2, because speed has no default while media and fit do. A
    // surplus element gives the separate 'expected 1 element in sequence' text.
    const Failure cases[] = {
        {effect, R"({"type": "solid"})", "missing field `color` at line 1 column 17"},
        {effect, R"({"color": "#ff0000"})", "missing field `type` at line 1 column 20"},
        {effect, R"({"type": "solid", "type": "solid"})",
         "duplicate field `type` at line 1 column 24"},
        {effect, R"({"type": "Solid"})",
         "unknown variant `Solid`, expected one of `solid`, `rainbow`, `wave`, `comet`, "
         "`gradient`, `pulse`, `twinkle`, `strobe`, `radial`, `sweep`, `chase`, `wipe`, "
         "`scanner`, `fire`, `sparkle`, `flicker`, `plasma`, `spiral`, `random_color`, `media` "
         "at line 1 column 16"},
        {effect, R"({"type": 5})",
         "invalid type: integer `5`, expected variant identifier at line 1 column 10"},
        {effect, R"("solid")",
         "invalid type: string \"solid\", expected internally tagged enum EffectSpec at line 1 "
         "column 7"},
        {effect, R"([])", "missing field `type` at line 1 column 2"},
        {effect, R"({"type": "wave", "color": "#ff0000", "width": 1})",
         "missing field `background` at line 1 column 48"},
        {effect,
         R"({"type": "wave", "color": "#ff0000", "background": null, "width": 1, "shape": "sine"})",
         "invalid type: null, expected a string at line 1 column 85"},
        {effect,
         R"({"type": "wave", "color": "#ff0000", "background": "none", "width": 1, "shape": "sine"})",
         "'none' is not a #rrggbb colour or transparent at line 1 column 87"},
        {effect, R"({"type": "gradient", "colors": ["#ff0000", "transparent"]})",
         "'transparent' is not a #rrggbb colour at line 1 column 58"},
        {effect,
         R"({"type": "pulse", "color": "#ff0000", "background": "transparent", "shape": {}})",
         "invalid value: map, expected map with a single key at line 1 column 79"},
        {effect,
         R"({"type": "pulse", "color": "#ff0000", "background": "transparent", "shape": {"square": null, "sine": null}})",
         "invalid value: map, expected map with a single key at line 1 column 107"},
        {effect,
         R"({"type": "pulse", "color": "#ff0000", "background": "transparent", "shape": "SINE"})",
         "unknown variant `SINE`, expected one of `triangle`, `sine`, `square` at line 1 column "
         "83"},
        {effect, R"({"type": "media", "fit": "cover", "speed": 1})",
         "unknown variant `cover`, expected one of `fit`, `fill`, `stretch` at line 1 column 45"},
        {effect, R"({"type": "sweep", "colors": [], "angle": "90", "scale": 1})",
         "invalid type: string \"90\", expected f32 at line 1 column 58"},
        {effect, R"(["comet", "#ff0000"])",
         "invalid length 1, expected struct variant EffectSpec::Comet with 3 elements at line 1 "
         "column 20"},
        {effect, R"(["solid", "#ff0000", 1])",
         "invalid length 2, expected 1 element in sequence at line 1 column 23"},
        {effect, R"(["media"])",
         "invalid length 2, expected struct variant EffectSpec::Media with 3 elements at line 1 "
         "column 9"},
        {effect, R"(["media", null, "fill"])",
         "invalid length 2, expected struct variant EffectSpec::Media with 3 elements at line 1 "
         "column 23"},
    };
    expect_failures(cases);
}

TEST(ShowJson, LayerAndTargetFailures) {
    // Reading a Layer names LayerFile in its messages. A two-element layer array reports length 5,
    // not the 2 given. Target [] reports 0 and wants 2, though a one-element target array read
    // earlier, so only items is required there. A twelfth modifiers element fails as trailing
    // characters at column 50, where that element stands, rather than as a length error.
    constexpr auto target = &read_error<Target>;
    constexpr auto item = &read_error<TargetItem>;
    constexpr auto modifiers = &read_error<Modifiers>;
    const Failure cases[] = {
        {layer, R"(["33333333-3333-4333-8333-333333333301", "l"])",
         "invalid length 5, expected struct LayerFile with 9 elements at line 1 column 45"},
        {layer, R"({"name": "l"})", "missing field `id` at line 1 column 13"},
        {layer, "5", "invalid type: integer `5`, expected struct LayerFile at line 1 column 1"},
        {layer, R"({"id": "33333333-3333-4333-8333-333333333301", "name": "l", "blend": "Screen"})",
         "unknown variant `Screen`, expected one of `normal`, `add`, `max`, `multiply`, "
         "`screen`, `subtract` at line 1 column 77"},
        {target, R"({"order": "left_to_right"})", "missing field `items` at line 1 column 26"},
        {target, "[]",
         "invalid length 0, expected struct Target with 2 elements at line 1 column 2"},
        {target, R"({"items": [], "order": "Members"})",
         "unknown variant `Members`, expected one of `members`, `left_to_right`, "
         "`right_to_left`, `top_to_bottom`, `bottom_to_top` at line 1 column 32"},
        {target, R"({"items": {}})", "invalid type: map, expected a sequence at line 1 column 11"},
        {target, "null", "invalid type: null, expected struct Target at line 1 column 4"},
        {item, R"({"type": "pixels", "fixture": "0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64"})",
         "missing field `pixels` at line 1 column 69"},
        {item, R"({"type": "everything"})",
         "unknown variant `everything`, expected one of `all`, `group`, `fixture`, `kind`, "
         "`pixels` at line 1 column 21"},
        {item, R"(["group"])",
         "invalid length 0, expected struct variant TargetItem::Group with 1 element at line 1 "
         "column 9"},
        {item, R"(["pixels", "0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64"])",
         "invalid length 1, expected struct variant TargetItem::Pixels with 2 elements at line 1 "
         "column 50"},
        {item, "true",
         "invalid type: boolean `true`, expected internally tagged enum TargetItem at line 1 "
         "column 4"},
        {modifiers, R"({"buddy": 1, "buddy": 2})", "duplicate field `buddy` at line 1 column 20"},
        {modifiers, R"({"offset": "Radial"})",
         "unknown variant `Radial`, expected one of `none`, `spread`, `random`, `linear`, "
         "`radial` at line 1 column 19"},
        {modifiers, "[1, 0, 1, 0, \"spread\", false, 2, 0, 0, false, 0, 1]",
         "trailing characters at line 1 column 50"},
        {modifiers, "\"x\"",
         "invalid type: string \"x\", expected struct Modifiers at line 1 column 3"},
    };
    expect_failures(cases);
}

TEST(ShowJson, TimelineAndTriggerFailures) {
    constexpr auto timeline = &read_error<Timeline>;
    constexpr auto clip = &read_error<Clip>;
    constexpr auto trigger = &read_error<Trigger>;
    constexpr auto when = &read_error<TriggerWhen>;
    constexpr auto action = &read_error<TriggerAction>;
    // The duplicate clips key fails at column 67, before name and length are found missing, so
    // keys are checked as they arrive. minute must fit u16 at both ends, and days must hold
    // exactly seven booleans, with six and eight giving different texts. A one-key priority object
    // must hold null, so {"high": 1} fails as expected unit. A two-element trigger array reports
    // length 3, and a startup tuple takes no elements after its tag.
    const Failure cases[] = {
        {timeline, R"({"id": "44444444-4444-4444-8444-444444444441", "name": "t"})",
         "missing field `length` at line 1 column 59"},
        {timeline, R"({"length": 1})", "missing field `id` at line 1 column 13"},
        {timeline, R"(["44444444-4444-4444-8444-444444444441", "t"])",
         "invalid length 2, expected struct Timeline with 7 elements at line 1 column 45"},
        {timeline, R"({"id": "44444444-4444-4444-8444-444444444441", "clips": [], "clips": []})",
         "duplicate field `clips` at line 1 column 67"},
        {timeline,
         R"({"id": "44444444-4444-4444-8444-444444444441", "name": "t", "length": 1, "end": "Loop"})",
         "unknown variant `Loop`, expected one of `loop`, `hold`, `release` at line 1 column 86"},
        {timeline,
         R"({"id": "44444444-4444-4444-8444-444444444441", "name": "t", "length": 1, "priority": {"high": 1}})",
         "invalid type: integer `1`, expected unit at line 1 column 95"},
        {timeline,
         R"({"id": "44444444-4444-4444-8444-444444444441", "name": "t", "length": 1, "clips": null})",
         "invalid type: null, expected a sequence at line 1 column 86"},
        {timeline, "1.5",
         "invalid type: floating point `1.5`, expected struct Timeline at line 1 column 3"},
        {clip, R"({"start": 0, "duration": 1})", "missing field `layer` at line 1 column 27"},
        {clip, "[]", "invalid length 0, expected struct Clip with 7 elements at line 1 column 2"},
        {trigger,
         R"({"id": "66666666-6666-4666-8666-666666666661", "name": "t", "when": {"type": "startup"}})",
         "missing field `action` at line 1 column 88"},
        {trigger, R"(["66666666-6666-4666-8666-666666666661", "t"])",
         "invalid length 3, expected struct Trigger with 5 elements at line 1 column 45"},
        {trigger, "null", "invalid type: null, expected struct Trigger at line 1 column 4"},
        {when, R"({"type": "daily", "minute": 70000, "days": []})",
         "invalid value: integer `70000`, expected u16 at line 1 column 46"},
        {when, R"({"type": "daily", "minute": -1, "days": []})",
         "invalid value: integer `-1`, expected u16 at line 1 column 43"},
        {when, R"({"type": "daily", "days": [true, true, true, true, true, true, true]})",
         "missing field `minute` at line 1 column 69"},
        {when, R"({"type": "daily", "minute": 0, "days": [true, true, true, true, true, true]})",
         "invalid length 6, expected an array of length 7 at line 1 column 76"},
        {when,
         R"({"type": "daily", "minute": 0, "days": [true, true, true, true, true, true, true, false]})",
         "invalid length 8, expected 7 elements in sequence at line 1 column 89"},
        {when, R"({"type": "daily", "minute": 0, "days": [true, 1, true, true, true, true, true]})",
         "invalid type: integer `1`, expected a boolean at line 1 column 79"},
        {when, R"({"type": "daily", "minute": 0, "days": {}})",
         "invalid type: map, expected an array of length 7 at line 1 column 42"},
        {when, R"({"type": "weekly"})",
         "unknown variant `weekly`, expected `startup` or `daily` at line 1 column 17"},
        {when, R"("startup")",
         "invalid type: string \"startup\", expected internally tagged enum TriggerWhen at line 1 "
         "column 9"},
        {when, R"(["startup", 1])",
         "invalid length 1, expected 0 elements in sequence at line 1 column 14"},
        {when, R"(["daily", 1])",
         "invalid length 1, expected struct variant TriggerWhen::Daily with 2 elements at line 1 "
         "column 12"},
        {when, R"(["daily", 1, [true, true, true, true, true, true, true], 3])",
         "invalid length 3, expected 2 elements in sequence at line 1 column 59"},
        {action, R"({"type": "start"})", "missing field `timeline` at line 1 column 17"},
        {action, R"(["stop"])",
         "invalid length 0, expected struct variant TriggerAction::Stop with 1 element at line 1 "
         "column 8"},
        {action, R"(["start", "66666666-6666-4666-8666-666666666661", 2])",
         "invalid length 2, expected 1 element in sequence at line 1 column 52"},
        {action, R"({"type": "pause"})",
         "unknown variant `pause`, expected one of `start`, `stop`, `stop_all` at line 1 column "
         "16"},
        {action, R"({})", "missing field `type` at line 1 column 2"},
    };
    expect_failures(cases);
}

TEST(ShowJson, GroupControllerMediaAndCanvasFailures) {
    constexpr auto group = &read_error<Group>;
    constexpr auto member = &read_error<GroupMember>;
    constexpr auto controller = &read_error<Controller>;
    constexpr auto media = &read_error<Media>;
    constexpr auto canvas = &read_error<CanvasSettings>;
    constexpr auto background = &read_error<Background>;
    // The controller address must be a dotted string, and an octet of 256 is a syntax error. Bad
    // media data carries the decoder's own message plus its position. Canvas snap takes only a
    // boolean, and nul fails while scanning, at column 19 where the closing brace stands. A
    // background object has no default for opacity. Its array form fails with seven elements or
    // with a ninth, the latter as trailing characters at column 76.
    const Failure cases[] = {
        {group, R"({"members": []})", "missing field `id` at line 1 column 15"},
        {group, R"({"id": "22222222-2222-4222-8222-222222222221", "name": "g"})",
         "missing field `members` at line 1 column 59"},
        {group, R"(["22222222-2222-4222-8222-222222222221", "g"])",
         "invalid length 2, expected struct Group with 5 elements at line 1 column 45"},
        {member, "[]",
         "invalid length 0, expected struct GroupMember with 2 elements at line 1 column 2"},
        {member, R"({"fixture": "0b7e2f4c-9a31-4d6e-8f20-5c1a7d3e9b64", "pixels": [-1]})",
         "invalid value: integer `-1`, expected u32 at line 1 column 65"},
        {controller,
         R"({"id": "11111111-1111-4111-8111-111111111111", "name": "c", "address": "10.0.0.256"})",
         "invalid IPv4 address syntax at line 1 column 83"},
        {controller, R"({"id": "11111111-1111-4111-8111-111111111111", "name": "c", "address": 5})",
         "invalid type: integer `5`, expected IPv4 address at line 1 column 72"},
        {controller, R"(["11111111-1111-4111-8111-111111111111"])",
         "invalid length 1, expected struct Controller with 3 elements at line 1 column 40"},
        {media, R"({"id": "55555555-5555-4555-8555-555555555555", "name": "m"})",
         "missing field `data` at line 1 column 59"},
        {media, R"({"id": "55555555-5555-4555-8555-555555555555", "name": "m", "data": "QU-D"})",
         "media data isn't valid base64 at line 1 column 74"},
        {media, R"(["55555555-5555-4555-8555-555555555555", "m"])",
         "invalid length 2, expected struct Media with 3 elements at line 1 column 45"},
        {canvas, "null", "invalid type: null, expected struct CanvasSettings at line 1 column 4"},
        {canvas, R"({"snap": 1})",
         "invalid type: integer `1`, expected a boolean at line 1 column 10"},
        {canvas, "[0.5, true, 0.6, null, 1]", "trailing characters at line 1 column 24"},
        {canvas, R"({"grid": 1, "grid": 2})", "duplicate field `grid` at line 1 column 18"},
        {canvas, R"({"background": nul})", "expected ident at line 1 column 19"},
        {background, "{}", "missing field `id` at line 1 column 2"},
        {background,
         R"({"id": "77777777-7777-4777-8777-777777777777", "name": "b", "mime": "image/png", "data": "", "x": 0, "y": 0, "width": 1})",
         "missing field `opacity` at line 1 column 120"},
        {background, R"(["77777777-7777-4777-8777-777777777777", "b", "image/png", "", 0, 0, 1])",
         "invalid length 7, expected struct Background with 8 elements at line 1 column 71"},
        {background,
         R"(["77777777-7777-4777-8777-777777777777", "b", "image/png", "", 0, 0, 1, 1, 1])",
         "trailing characters at line 1 column 76"},
        {background, "5",
         "invalid type: integer `5`, expected struct Background at line 1 column 1"},
    };
    expect_failures(cases);
}

TEST(ShowJson, ProjectFailures) {
    constexpr auto project = &read_error<Project>;
    const Failure cases[] = {
        {project, "{}", "missing field `format_version` at line 1 column 2"},
        {project, R"({"format_version": 1})", "missing field `name` at line 1 column 21"},
        {project, R"({"format_version": 1, "name": "a", "name": "b"})",
         "duplicate field `name` at line 1 column 41"},
        {project, "[]",
         "invalid length 0, expected struct Project with 10 elements at line 1 column 2"},
        {project, "[1]",
         "invalid length 1, expected struct Project with 10 elements at line 1 column 3"},
        {project, R"([1, "x", [], [], [], [], [], [], [], {}, 0])",
         "trailing characters at line 1 column 42"},
        {project, R"({"format_version": 1, "name": "x", "controllers": null})",
         "invalid type: null, expected a sequence at line 1 column 54"},
        {project, R"({"format_version": 1.0, "name": "x"})",
         "invalid type: floating point `1.0`, expected u32 at line 1 column 22"},
        {project, R"("x")",
         "invalid type: string \"x\", expected struct Project at line 1 column 3"},
        // The first error deep inside ends the whole read.
        {project,
         "{\"format_version\": 1, \"name\": \"x\",\n \"layers\": [{\"id\": "
         "\"33333333-3333-4333-8333-333333333301\", \"name\": \"l\",\n  \"effect\": {\"type\": "
         "\"solid\"}}]}",
         "missing field `color` at line 3 column 29"},
    };
    expect_failures(cases);
}

TEST(ShowJson, NestingLimitCountsFromTheProject) {
    // The project's own object is the first level.
    const auto nested = [](int levels) {
        // The prefix up to the first bracket is 44 characters; notes is an unknown key whose value
        // is skipped but still counts toward the nesting limit.
        return R"({"format_version": 1, "name": "x", "notes": )" + std::string(levels, '[') +
               std::string(levels, ']') + "}";
    };
    // With the project object as level one, 126 brackets make 127 levels and read. 127 brackets
    // make 128 levels and fail at column 171, which is 44 + 127, the bracket that opens level 128.
    EXPECT_EQ(read_error<Project>(nested(126)), "ok");
    EXPECT_EQ(read_error<Project>(nested(127)), "recursion limit exceeded at line 1 column 171");
}

}  // namespace
