#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "varnel/model/id.hpp"

namespace varnel::model {

struct Position {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Position&) const = default;
};

// How the strip runs through a matrix.
enum class Wiring : std::uint8_t { progressive, zigzag };

// The corner of a matrix where its first pixel sits.
enum class StartCorner : std::uint8_t { top_left, top_right, bottom_left, bottom_right };

struct StripShape {
    std::uint32_t count = 0;
    float pitch = 0.0f;
    bool operator==(const StripShape&) const = default;
};

struct MatrixShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float pitch = 0.0f;
    Wiring wiring = Wiring::zigzag;
    StartCorner start = StartCorner::top_left;
    bool operator==(const MatrixShape&) const = default;
};

struct RingShape {
    std::uint32_t count = 0;
    float radius = 0.0f;
    bool operator==(const RingShape&) const = default;
};

// Tagged by "shape" in JSON; the alternatives are in tag order.
using PixelShape = std::variant<StripShape, MatrixShape, RingShape>;

enum class ColorOrder : std::uint8_t { rgb, rbg, grb, gbr, brg, bgr, rgbw, grbw };

// The colour one channel of a pixel carries.
enum class ColorChannel : std::uint8_t { red = 0, green = 1, blue = 2, white = 3 };

enum class DmxAttribute : std::uint8_t {
    intensity,
    red,
    green,
    blue,
    white,
    warm_white,
    cold_white,
    amber,
    cyan,
    magenta,
    yellow,
    lime,
    uv,
    color_temperature,
    pan,
    tilt,
    strobe,
    other,
};

struct DmxChannel {
    std::string name{};
    DmxAttribute attribute = DmxAttribute::intensity;
    // The low byte of a 16-bit value.
    bool fine = false;
    // The channel's default level (JSON key "default", a C++ keyword).
    std::uint8_t default_value = 0;
    // The head it belongs to, counted from 1; 0 names none.
    std::uint16_t head = 0;
    bool operator==(const DmxChannel&) const = default;
};

struct DmxMode {
    std::string name{};
    // One entry per DMX channel the fixture takes.
    std::vector<DmxChannel> channels{};
    std::vector<Position> heads{};
    bool operator==(const DmxMode&) const = default;
};

struct PixelBody {
    PixelShape shape{};
    ColorOrder color_order = ColorOrder::rgb;
    bool operator==(const PixelBody&) const = default;
};

struct DmxBody {
    DmxMode mode{};
    bool operator==(const DmxBody&) const = default;
};

// Tagged by "type" ("pixels", "dmx") in JSON.
using FixtureBody = std::variant<PixelBody, DmxBody>;

// Where a fixture's channels start. Stored as given; validity is the patch rules' business
// (universes 1-63999, addresses 1-512).
struct Patch {
    // None: the fixture's universes go out by multicast.
    std::optional<Id> controller{};
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    bool operator==(const Patch&) const = default;
};

struct Fixture {
    Id id{};
    std::string name{};
    std::string def_id{};
    FixtureBody body{};
    Position origin{};
    float rotation = 0.0f;
    // None: unpatched.
    std::optional<Patch> patch{};
    bool operator==(const Fixture&) const = default;
};

// A strip's or ring's count, width x height of a matrix (saturating at 4294967295), the heads
// of a DMX mode with at least 1.
std::uint32_t pixel_count(const Fixture& fixture);

// 4 for rgbw and grbw, 3 for the others.
unsigned channels_per_pixel(ColorOrder order);

// The colour of each channel of one pixel, in wire order.
std::span<const ColorChannel> channel_layout(ColorOrder order);

// True when the layout holds a white channel (rgbw, grbw).
bool has_white_channel(ColorOrder order);

}  // namespace varnel::model
