/*
 * Records the output thread reads: a frame of 512-byte universes keyed by universe number, the
 * settings for how frames go out, and one step of the channel check, which may point at a pixel.
 */
#pragma once

// Temporary: the renderer's and rig store's records the output thread uses, until they land.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "varnel/model/ipv4.hpp"

namespace quillmark {

using UniverseBytes = std::array<std::uint8_t, 512>;

struct Frame {
    // Keyed by universe number, so iteration runs in ascending universe order.
    std::map<std::uint16_t, UniverseBytes> universes;
    bool operator==(const Frame&) const = default;
};

struct OutputSettings {
    bool sacn = true;
    std::uint8_t priority = 100;
    bool artnet = false;
    // None sends to the Art-Net broadcast address instead.
    std::optional<varnel::model::Ipv4Address> artnet_to{};
    bool artnet_from_one = false;
    bool operator==(const OutputSettings&) const = default;
};

struct CheckPixel {
    std::uint64_t number = 0;
    std::uint64_t count = 0;
    bool operator==(const CheckPixel&) const = default;
};

struct CheckStep {
    std::string label;
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    std::optional<CheckPixel> pixel;
    bool operator==(const CheckStep&) const = default;
};

}  // namespace quillmark
