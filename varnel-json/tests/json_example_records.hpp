/*
 * Declares test records, two enumerations and two tagged unions, then gives each a Codec by
 * deriving from EnumCodec, RecordCodec or UnionCodec with a constexpr description. A record
 * description has a name that messages quote, such as "struct Patch". It also has the fields in
 * the order that both the array form and the written output use. Required fields must be present;
 * with_default fields keep the member initialiser when absent. A union description names its tag
 * key and lists its variants in order; in some paths the tests read a variant's position as its
 * tag.
 */
#pragma once

// Test-only records showing how a model record, an enumeration and a tagged union get their
// JSON form: describe the keys once, then reuse the generic readers and writers. Define the
// inner types' codecs before the records that hold them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varnel/json/json.hpp"
#include "varnel/model/id.hpp"
#include "varnel/model/id_json.hpp"

namespace example {

using varnel::model::Id;
namespace json = varnel::json;

// An enumeration: values count from 0 in the order of their names.
enum class Order : std::uint8_t { Rgb, Rbg, Grb, Gbr, Brg, Bgr, Rgbw, Grbw };
// The name at index i is the text of the enumerator with value i, so the eight names must follow
// the enumerators' order.
inline constexpr std::array<std::string_view, 8> kOrderNames{"rgb", "rbg", "grb",  "gbr",
                                                             "brg", "bgr", "rgbw", "grbw"};
enum class Wiring : std::uint8_t { Progressive, Zigzag };
inline constexpr std::array<std::string_view, 2> kWiringNames{"progressive", "zigzag"};

struct Position {
    float x = 0;
    float y = 0;
    float z = 0;
};

// A record: defaults live in the member initialisers; with_default keeps them when absent.
struct Patch {
    // The tests read null here as an empty optional and write an empty optional back as null.
    std::optional<Id> controller;
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
};

struct Channel {
    std::string name;
    bool fine = false;
    std::uint8_t level = 0;
};

struct Strip {
    std::uint32_t count = 0;
    float pitch = 0;
};
struct Matrix {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // This default is what a Matrix gets when "wiring" is absent, since its spec reads wiring with
    // with_default.
    Wiring wiring = Wiring::Zigzag;
};
struct Ring {
    std::uint32_t count = 0;
    float radius = 0;
};
// A tagged union: a std::variant of its variants, each a record.
using Shape = std::variant<Strip, Matrix, Ring>;

struct Pixels {
    Shape shape;
    Order color_order = Order::Rgb;
};
struct Dmx {
    std::string mode;
    std::vector<Channel> channels;
};
// Off holds no fields; its union lists it with unit_variant, so its array form takes no elements
// after the tag.
struct Off {};
using Body = std::variant<Pixels, Dmx, Off>;

struct Fixture {
    Id id;
    std::string name;
    Body body;
    Position origin;
    float rotation = 0;
    // Absent from the text, this stays empty.
    std::optional<Patch> patch;
};

}  // namespace example

namespace varnel::json {

// The tests read this enumeration from a name string or from a map whose one key is a name.
template <>
struct Codec<example::Order> : EnumCodec<example::Order, example::kOrderNames> {};
template <>
struct Codec<example::Wiring> : EnumCodec<example::Wiring, example::kWiringNames> {};

inline constexpr auto kExamplePositionSpec = record<example::Position>(
    "struct Position", required<&example::Position::x>("x"), required<&example::Position::y>("y"),
    required<&example::Position::z>("z"));
template <>
struct Codec<example::Position> : RecordCodec<example::Position, kExamplePositionSpec> {};

// controller may be left out but comes first, so in the array form it still takes position 0,
// ahead of universe and address.
inline constexpr auto kExamplePatchSpec = record<example::Patch>(
    "struct Patch", with_default<&example::Patch::controller>("controller"),
    required<&example::Patch::universe>("universe"), required<&example::Patch::address>("address"));
template <>
struct Codec<example::Patch> : RecordCodec<example::Patch, kExamplePatchSpec> {};

// fine may be left out; in ["a"] the first required field missing is level, at index 2, so the
// message says "invalid length 2".
inline constexpr auto kExampleChannelSpec = record<example::Channel>(
    "struct Channel", required<&example::Channel::name>("name"),
    with_default<&example::Channel::fine>("fine"), required<&example::Channel::level>("level"));
template <>
struct Codec<example::Channel> : RecordCodec<example::Channel, kExampleChannelSpec> {};

inline constexpr auto kExampleStripSpec =
    record<example::Strip>("struct variant Shape::Strip", required<&example::Strip::count>("count"),
                           required<&example::Strip::pitch>("pitch"));
template <>
struct Codec<example::Strip> : RecordCodec<example::Strip, kExampleStripSpec> {};
inline constexpr auto kExampleMatrixSpec = record<example::Matrix>(
    "struct variant Shape::Matrix", required<&example::Matrix::width>("width"),
    required<&example::Matrix::height>("height"), with_default<&example::Matrix::wiring>("wiring"));
template <>
struct Codec<example::Matrix> : RecordCodec<example::Matrix, kExampleMatrixSpec> {};
inline constexpr auto kExampleRingSpec =
    record<example::Ring>("struct variant Shape::Ring", required<&example::Ring::count>("count"),
                          required<&example::Ring::radius>("radius"));
template <>
struct Codec<example::Ring> : RecordCodec<example::Ring, kExampleRingSpec> {};

// The tag key of this union is "shape", as for the pixel shape of the model.
inline constexpr auto kExampleShapeSpec =
    tagged_union<example::Shape>("Shape", "shape", variant<example::Shape, example::Strip>("strip"),
                                 variant<example::Shape, example::Matrix>("matrix"),
                                 variant<example::Shape, example::Ring>("ring"));
// The tag key "shape" is also the name of the Pixels field holding this union, so its object nests
// as "shape": {"shape": "strip", ...}. Variant order gives strip 0, matrix 1 and ring 2, the
// indices the tests accept in nested content.
template <>
struct Codec<example::Shape> : UnionCodec<example::Shape, kExampleShapeSpec> {};

inline constexpr auto kExamplePixelsSpec = record<example::Pixels>(
    "struct variant Body::Pixels", required<&example::Pixels::shape>("shape"),
    required<&example::Pixels::color_order>("color_order"));
template <>
struct Codec<example::Pixels> : RecordCodec<example::Pixels, kExamplePixelsSpec> {};
inline constexpr auto kExampleDmxSpec =
    record<example::Dmx>("struct variant Body::Dmx", required<&example::Dmx::mode>("mode"),
                         with_default<&example::Dmx::channels>("channels"));
template <>
struct Codec<example::Dmx> : RecordCodec<example::Dmx, kExampleDmxSpec> {};

// The tag key is "type". In object form the off variant ignores every other key; in array form it
// fails on any element after the tag.
inline constexpr auto kExampleBodySpec = tagged_union<example::Body>(
    "Body", "type", variant<example::Body, example::Pixels>("pixels"),
    variant<example::Body, example::Dmx>("dmx"), unit_variant<example::Body, example::Off>("off"));
template <>
struct Codec<example::Body> : UnionCodec<example::Body, kExampleBodySpec> {};

// Only id, name and body are required, so an array of three elements is enough for a Fixture.
inline constexpr auto kExampleFixtureSpec = record<example::Fixture>(
    "struct Fixture", required<&example::Fixture::id>("id"),
    required<&example::Fixture::name>("name"), required<&example::Fixture::body>("body"),
    with_default<&example::Fixture::origin>("origin"),
    with_default<&example::Fixture::rotation>("rotation"),
    with_default<&example::Fixture::patch>("patch"));
template <>
struct Codec<example::Fixture> : RecordCodec<example::Fixture, kExampleFixtureSpec> {};

}  // namespace varnel::json
