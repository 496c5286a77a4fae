/*
 * Describes each fixture type's JSON form as constexpr specs from which RecordCodec, UnionCodec
 * and EnumCodec build readers and writers. record<T> lists a type's fields with their JSON keys,
 * each required or with_default, after a model::expect entry; tagged_union picks a variant
 * alternative by a tag key; enums map through name arrays whose order follows the enumerators.
 * Specs nest through Codec lookup: a Fixture's body goes to Codec<FixtureBody>, which branches on
 * "type" to a pixel or DMX body, and a pixel body's shape branches again on "shape". The named
 * read_* functions give the same reading under plain names.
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

#include "varnel/json/json.hpp"
#include "varnel/model/fixture.hpp"
#include "varnel/model/id_json.hpp"
#include "varnel/model/json_expectations.hpp"

namespace varnel::model {

// Eighteen names, one per DmxAttribute enumerator and in enumerator order; reordering either side
// changes which name a value is written as.
inline constexpr std::array<std::string_view, 18> kDmxAttributeNames{
    "intensity", "red",  "green",   "blue",   "white", "warm_white", "cold_white",
    "amber",     "cyan", "magenta", "yellow", "lime",  "uv",         "color_temperature",
    "pan",       "tilt", "strobe",  "other"};
// In ColorOrder order; rgbw and grbw are the two four-channel layouts.
inline constexpr std::array<std::string_view, 8> kColorOrderNames{"rgb", "rbg", "grb",  "gbr",
                                                                  "brg", "bgr", "rgbw", "grbw"};
inline constexpr std::array<std::string_view, 2> kWiringNames{"progressive", "zigzag"};
// Named after StartCorner's enumerators, in the same order.
inline constexpr std::array<std::string_view, 4> kStartCornerNames{"top_left", "top_right",
                                                                   "bottom_left", "bottom_right"};

// The field a DMX channel key names; the application core's argument readers use it too.
enum class DmxChannelKey : std::uint8_t { name, attribute, fine, default_value, head, ignore };
// Take the key as text or as raw bytes; DmxChannelKey::default_value stands for the key "default",
// the same key kDmxChannelSpec uses.
DmxChannelKey match_dmx_channel_key(std::string_view key);
DmxChannelKey match_dmx_channel_field(std::span<const std::uint8_t> key);

// One enumerator per MatrixShape field, plus ignore.
enum class MatrixKey : std::uint8_t { width, height, pitch, wiring, start, ignore };
MatrixKey match_matrix_key(std::string_view key);
MatrixKey match_matrix_field(std::span<const std::uint8_t> key);

}  // namespace varnel::model

namespace varnel::json {

template <>
struct Codec<model::DmxAttribute> : EnumCodec<model::DmxAttribute, model::kDmxAttributeNames> {};
template <>
struct Codec<model::ColorOrder> : EnumCodec<model::ColorOrder, model::kColorOrderNames> {};
template <>
struct Codec<model::Wiring> : EnumCodec<model::Wiring, model::kWiringNames> {};
template <>
struct Codec<model::StartCorner> : EnumCodec<model::StartCorner, model::kStartCornerNames> {};

// Only universe and address must be present; controller may be left out. The spec itself puts no
// range on either number.
inline constexpr auto kPatchSpec = record<model::Patch>(
    model::expect::kPatch, with_default<&model::Patch::controller>("controller"),
    required<&model::Patch::universe>("universe"), required<&model::Patch::address>("address"));
template <>
struct Codec<model::Patch> : RecordCodec<model::Patch, kPatchSpec> {};

// All three coordinates are required, so an object giving only x and y fails to read.
inline constexpr auto kPositionSpec =
    record<model::Position>(model::expect::kPosition, required<&model::Position::x>("x"),
                            required<&model::Position::y>("y"), required<&model::Position::z>("z"));
template <>
struct Codec<model::Position> : RecordCodec<model::Position, kPositionSpec> {};

// name and attribute are required; fine, default and head may be omitted. The member default_value
// is read from and written to the key "default".
inline constexpr auto kDmxChannelSpec = record<model::DmxChannel>(
    model::expect::kDmxChannel, required<&model::DmxChannel::name>("name"),
    required<&model::DmxChannel::attribute>("attribute"),
    with_default<&model::DmxChannel::fine>("fine"),
    with_default<&model::DmxChannel::default_value>("default"),
    with_default<&model::DmxChannel::head>("head"));
template <>
struct Codec<model::DmxChannel> : RecordCodec<model::DmxChannel, kDmxChannelSpec> {};

// channels is required and heads is not, so a mode may list no head positions.
inline constexpr auto kDmxModeSpec = record<model::DmxMode>(
    model::expect::kDmxMode, required<&model::DmxMode::name>("name"),
    required<&model::DmxMode::channels>("channels"), with_default<&model::DmxMode::heads>("heads"));
template <>
struct Codec<model::DmxMode> : RecordCodec<model::DmxMode, kDmxModeSpec> {};

inline constexpr auto kStripShapeSpec = record<model::StripShape>(
    model::expect::kPixelShapeStrip, required<&model::StripShape::count>("count"),
    required<&model::StripShape::pitch>("pitch"));
template <>
struct Codec<model::StripShape> : RecordCodec<model::StripShape, kStripShapeSpec> {};

// width, height and pitch are required; wiring and start may be left out.
inline constexpr auto kMatrixShapeSpec = record<model::MatrixShape>(
    model::expect::kPixelShapeMatrix, required<&model::MatrixShape::width>("width"),
    required<&model::MatrixShape::height>("height"), required<&model::MatrixShape::pitch>("pitch"),
    with_default<&model::MatrixShape::wiring>("wiring"),
    with_default<&model::MatrixShape::start>("start"));
template <>
struct Codec<model::MatrixShape> : RecordCodec<model::MatrixShape, kMatrixShapeSpec> {};

inline constexpr auto kRingShapeSpec = record<model::RingShape>(
    model::expect::kPixelShapeRing, required<&model::RingShape::count>("count"),
    required<&model::RingShape::radius>("radius"));
template <>
struct Codec<model::RingShape> : RecordCodec<model::RingShape, kRingShapeSpec> {};

// Tag names follow PixelShape's alternative order. The tag key is "shape", the same key as the
// PixelBody field that holds this union, so it appears both as the field name and again within
// that field's value.
inline constexpr auto kPixelShapeSpec =
    tagged_union<model::PixelShape>(model::expect::kPixelShapeUnion, "shape",
                                    variant<model::PixelShape, model::StripShape>("strip"),
                                    variant<model::PixelShape, model::MatrixShape>("matrix"),
                                    variant<model::PixelShape, model::RingShape>("ring"));
template <>
struct Codec<model::PixelShape> : UnionCodec<model::PixelShape, kPixelShapeSpec> {};

// Both fields are required; the JSON form has no fallback colour order.
inline constexpr auto kPixelBodySpec = record<model::PixelBody>(
    model::expect::kFixtureBodyPixels, required<&model::PixelBody::shape>("shape"),
    required<&model::PixelBody::color_order>("color_order"));
template <>
struct Codec<model::PixelBody> : RecordCodec<model::PixelBody, kPixelBodySpec> {};

inline constexpr auto kDmxBodySpec =
    record<model::DmxBody>(model::expect::kFixtureBodyDmx, required<&model::DmxBody::mode>("mode"));
template <>
struct Codec<model::DmxBody> : RecordCodec<model::DmxBody, kDmxBodySpec> {};

// The tag "type" chooses between "pixels" and "dmx", in FixtureBody's alternative order.
inline constexpr auto kFixtureBodySpec =
    tagged_union<model::FixtureBody>(model::expect::kFixtureBodyUnion, "type",
                                     variant<model::FixtureBody, model::PixelBody>("pixels"),
                                     variant<model::FixtureBody, model::DmxBody>("dmx"));
template <>
struct Codec<model::FixtureBody> : UnionCodec<model::FixtureBody, kFixtureBodySpec> {};

// id, name and body are required; def_id, origin, rotation and patch may be omitted.
inline constexpr auto kFixtureSpec = record<model::Fixture>(
    model::expect::kFixture, required<&model::Fixture::id>("id"),
    required<&model::Fixture::name>("name"), with_default<&model::Fixture::def_id>("def_id"),
    required<&model::Fixture::body>("body"), with_default<&model::Fixture::origin>("origin"),
    with_default<&model::Fixture::rotation>("rotation"),
    with_default<&model::Fixture::patch>("patch"));
template <>
struct Codec<model::Fixture> : RecordCodec<model::Fixture, kFixtureSpec> {};

}  // namespace varnel::json

namespace varnel::model {

// The named readers; each reads one value standing next in `reader`, from the text or from a
// collected value, and leaves the error in `reader` on failure.
bool read_patch(json::Reader& reader, std::optional<Patch>& out);
// Fills an optional Id, the type Patch::controller holds.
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
