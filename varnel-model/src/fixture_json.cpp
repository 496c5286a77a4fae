/*
 * Maps JSON object keys for DMX channels and matrices to enums, and provides non-template entry
 * points to the fixture codecs. Each `match_*` function has a text form and a raw-byte form, and
 * the byte form just views the bytes as text. Each `read_*` function forwards to the `json::Codec`
 * for its type and returns that codec's success flag.
 */
#include "varnel/model/fixture_json.hpp"

namespace varnel::model {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    // This makes a view over the same bytes without copying, so it is only valid while the
    // caller's key buffer is.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The match is exact and case-sensitive. "default" maps to `default_value`, and any other key
// gives ignore rather than an error.
DmxChannelKey match_dmx_channel_key(std::string_view key) {
    if (key == "name") {
        return DmxChannelKey::name;
    }
    if (key == "attribute") {
        return DmxChannelKey::attribute;
    }
    if (key == "fine") {
        return DmxChannelKey::fine;
    }
    if (key == "default") {
        return DmxChannelKey::default_value;
    }
    if (key == "head") {
        return DmxChannelKey::head;
    }
    return DmxChannelKey::ignore;
}

DmxChannelKey match_dmx_channel_field(std::span<const std::uint8_t> key) {
    return match_dmx_channel_key(as_text(key));
}

// Unknown keys give ignore, the same rule as the DMX channel keys.
MatrixKey match_matrix_key(std::string_view key) {
    if (key == "width") {
        return MatrixKey::width;
    }
    if (key == "height") {
        return MatrixKey::height;
    }
    if (key == "pitch") {
        return MatrixKey::pitch;
    }
    if (key == "wiring") {
        return MatrixKey::wiring;
    }
    if (key == "start") {
        return MatrixKey::start;
    }
    return MatrixKey::ignore;
}

MatrixKey match_matrix_field(std::span<const std::uint8_t> key) {
    return match_matrix_key(as_text(key));
}

// Each function below returns false when the codec fails and leaves its error handling to the
// codec.
bool read_patch(json::Reader& reader, std::optional<Patch>& out) {
    return json::Codec<std::optional<Patch>>::read(reader, out);
}
bool read_optional_id(json::Reader& reader, std::optional<Id>& out) {
    return json::Codec<std::optional<Id>>::read(reader, out);
}
bool read_position(json::Reader& reader, Position& out) {
    return json::Codec<Position>::read(reader, out);
}
bool read_dmx_mode(json::Reader& reader, DmxMode& out) {
    return json::Codec<DmxMode>::read(reader, out);
}
bool read_dmx_channel(json::Reader& reader, DmxChannel& out) {
    return json::Codec<DmxChannel>::read(reader, out);
}
bool read_dmx_attribute(json::Reader& reader, DmxAttribute& out) {
    return json::Codec<DmxAttribute>::read(reader, out);
}
bool read_fixture_body(json::Reader& reader, FixtureBody& out) {
    return json::Codec<FixtureBody>::read(reader, out);
}
bool read_pixel_shape(json::Reader& reader, PixelShape& out) {
    return json::Codec<PixelShape>::read(reader, out);
}
bool read_color_order(json::Reader& reader, ColorOrder& out) {
    return json::Codec<ColorOrder>::read(reader, out);
}
bool read_wiring(json::Reader& reader, Wiring& out) {
    return json::Codec<Wiring>::read(reader, out);
}
bool read_start_corner(json::Reader& reader, StartCorner& out) {
    return json::Codec<StartCorner>::read(reader, out);
}
// The whole fixture list is read with the vector codec, which reads the elements through the
// `Fixture` codec.
bool read_fixtures(json::Reader& reader, std::vector<Fixture>& out) {
    return json::Codec<std::vector<Fixture>>::read(reader, out);
}

}  // namespace varnel::model
