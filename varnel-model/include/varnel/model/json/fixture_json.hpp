/*
 * Gives fixtures and their parts a JSON form inside varnel::model::json, where model types are
 * named without qualification. Each record<T> spec pairs member pointers with JSON keys, marking
 * each field required or with_default, and the matching RecordCodec builds the reader and writer;
 * tagged_union specs choose a variant alternative from a tag key, and EnumCodec names enum values
 * by their position in a name array. Codec lookups chain the specs together, from Fixture down
 * through FixtureBody, PixelBody and PixelShape to the single shape records.
 */
#pragma once

// The JSON form of fixtures and what they hold: patches, positions, DMX modes and channels,
// fixture bodies and pixel shapes. Codec<T> for each gives its reader and writer.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "varnel/model/fixture.hpp"
#include "varnel/model/json/expectations.hpp"
#include "varnel/model/json/json.hpp"

namespace varnel::model {

// Position in this array is the DmxAttribute value; all eighteen enumerators have a name.
inline constexpr std::array<std::string_view, 18> kDmxAttributeNames{
    "intensity", "red",  "green",   "blue",   "white", "warm_white", "cold_white",
    "amber",     "cyan", "magenta", "yellow", "lime",  "uv",         "color_temperature",
    "pan",       "tilt", "strobe",  "other"};
// Same order as ColorOrder; the last two carry a white channel.
inline constexpr std::array<std::string_view, 8> kColorOrderNames{"rgb", "rbg", "grb",  "gbr",
                                                                  "brg", "bgr", "rgbw", "grbw"};
// progressive then zigzag, as in Wiring.
inline constexpr std::array<std::string_view, 2> kWiringNames{"progressive", "zigzag"};
inline constexpr std::array<std::string_view, 4> kStartCornerNames{"top_left", "top_right",
                                                                   "bottom_left", "bottom_right"};

// The field a DMX channel key names; the application core's argument readers use it too.
enum class DmxChannelKey : std::uint8_t { name, attribute, fine, default_value, head, ignore };
// default_value corresponds to the JSON key "default" in kDmxChannelSpec.
DmxChannelKey match_dmx_channel_key(std::string_view key);
DmxChannelKey match_dmx_channel_field(std::span<const std::uint8_t> key);

enum class MatrixKey : std::uint8_t { width, height, pitch, wiring, start, ignore };
// The enumerators cover width, height, pitch, wiring and start, matching kMatrixShapeSpec's keys.
MatrixKey match_matrix_key(std::string_view key);
MatrixKey match_matrix_field(std::span<const std::uint8_t> key);

}  // namespace varnel::model

namespace varnel::model::json {

template <>
struct Codec<DmxAttribute> : EnumCodec<DmxAttribute, kDmxAttributeNames> {};
template <>
struct Codec<ColorOrder> : EnumCodec<ColorOrder, kColorOrderNames> {};
template <>
struct Codec<Wiring> : EnumCodec<Wiring, kWiringNames> {};
template <>
struct Codec<StartCorner> : EnumCodec<StartCorner, kStartCornerNames> {};

// controller is optional while universe and address must appear; no numeric range is part of the
// spec.
inline constexpr auto kPatchSpec =
    record<Patch>(expect::kPatch, with_default<&Patch::controller>("controller"),
                  required<&Patch::universe>("universe"), required<&Patch::address>("address"));
template <>
struct Codec<Patch> : RecordCodec<Patch, kPatchSpec> {};

// A position needs x, y and z all present.
inline constexpr auto kPositionSpec =
    record<Position>(expect::kPosition, required<&Position::x>("x"), required<&Position::y>("y"),
                     required<&Position::z>("z"));
template <>
struct Codec<Position> : RecordCodec<Position, kPositionSpec> {};

// Keys: name and attribute required; fine, default and head optional.
inline constexpr auto kDmxChannelSpec = record<DmxChannel>(
    expect::kDmxChannel, required<&DmxChannel::name>("name"),
    required<&DmxChannel::attribute>("attribute"), with_default<&DmxChannel::fine>("fine"),
    with_default<&DmxChannel::default_value>("default"), with_default<&DmxChannel::head>("head"));
template <>
struct Codec<DmxChannel> : RecordCodec<DmxChannel, kDmxChannelSpec> {};

// A mode without "heads" still reads; one without "channels" does not.
inline constexpr auto kDmxModeSpec = record<DmxMode>(
    expect::kDmxMode, required<&DmxMode::name>("name"), required<&DmxMode::channels>("channels"),
    with_default<&DmxMode::heads>("heads"));
template <>
struct Codec<DmxMode> : RecordCodec<DmxMode, kDmxModeSpec> {};

inline constexpr auto kStripShapeSpec =
    record<StripShape>(expect::kPixelShapeStrip, required<&StripShape::count>("count"),
                       required<&StripShape::pitch>("pitch"));
template <>
struct Codec<StripShape> : RecordCodec<StripShape, kStripShapeSpec> {};

// Only wiring and start may be absent from a matrix object.
inline constexpr auto kMatrixShapeSpec = record<MatrixShape>(
    expect::kPixelShapeMatrix, required<&MatrixShape::width>("width"),
    required<&MatrixShape::height>("height"), required<&MatrixShape::pitch>("pitch"),
    with_default<&MatrixShape::wiring>("wiring"), with_default<&MatrixShape::start>("start"));
template <>
struct Codec<MatrixShape> : RecordCodec<MatrixShape, kMatrixShapeSpec> {};

inline constexpr auto kRingShapeSpec =
    record<RingShape>(expect::kPixelShapeRing, required<&RingShape::count>("count"),
                      required<&RingShape::radius>("radius"));
template <>
struct Codec<RingShape> : RecordCodec<RingShape, kRingShapeSpec> {};

// The "shape" tag takes strip, matrix or ring, listed in PixelShape's alternative order.
inline constexpr auto kPixelShapeSpec = tagged_union<PixelShape>(
    expect::kPixelShapeUnion, "shape", variant<PixelShape, StripShape>("strip"),
    variant<PixelShape, MatrixShape>("matrix"), variant<PixelShape, RingShape>("ring"));
template <>
struct Codec<PixelShape> : UnionCodec<PixelShape, kPixelShapeSpec> {};

// Both shape and color_order must be given.
inline constexpr auto kPixelBodySpec =
    record<PixelBody>(expect::kFixtureBodyPixels, required<&PixelBody::shape>("shape"),
                      required<&PixelBody::color_order>("color_order"));
template <>
struct Codec<PixelBody> : RecordCodec<PixelBody, kPixelBodySpec> {};

// A DMX body holds nothing but its required mode.
inline constexpr auto kDmxBodySpec =
    record<DmxBody>(expect::kFixtureBodyDmx, required<&DmxBody::mode>("mode"));
template <>
struct Codec<DmxBody> : RecordCodec<DmxBody, kDmxBodySpec> {};

// The "type" tag picks pixels or dmx, in FixtureBody's alternative order.
inline constexpr auto kFixtureBodySpec = tagged_union<FixtureBody>(
    expect::kFixtureBodyUnion, "type", variant<FixtureBody, PixelBody>("pixels"),
    variant<FixtureBody, DmxBody>("dmx"));
template <>
struct Codec<FixtureBody> : UnionCodec<FixtureBody, kFixtureBodySpec> {};

// Only id, name and body are required; def_id, origin, rotation and patch may be omitted.
inline constexpr auto kFixtureSpec = record<Fixture>(
    expect::kFixture, required<&Fixture::id>("id"), required<&Fixture::name>("name"),
    with_default<&Fixture::def_id>("def_id"), required<&Fixture::body>("body"),
    with_default<&Fixture::origin>("origin"), with_default<&Fixture::rotation>("rotation"),
    with_default<&Fixture::patch>("patch"));
template <>
struct Codec<Fixture> : RecordCodec<Fixture, kFixtureSpec> {};

}  // namespace varnel::model::json

namespace varnel::model {

// The named readers; each reads one value standing next in `reader`, from the text or from a
// collected value, and leaves the error in `reader` on failure.
bool read_patch(json::Reader& reader, std::optional<Patch>& out);
// Fills an optional Id, as held by Patch::controller.
bool read_optional_id(json::Reader& reader, std::optional<Id>& out);
bool read_position(json::Reader& reader, Position& out);
bool read_dmx_mode(json::Reader& reader, DmxMode& out);
bool read_dmx_channel(json::Reader& reader, DmxChannel& out);
bool read_dmx_attribute(json::Reader& reader, DmxAttribute& out);
bool read_fixture_body(json::Reader& reader, FixtureBody& out);
bool read_pixel_shape(json::Reader& reader, PixelShape& out);
bool read_color_order(json::Reader& reader, ColorOrder& out);
bool read_wiring(json::Reader& reader, Wiring& out);
bool read_start_corner(json::Reader& reader, StartCorner& out);
bool read_fixtures(json::Reader& reader, std::vector<Fixture>& out);

}  // namespace varnel::model
