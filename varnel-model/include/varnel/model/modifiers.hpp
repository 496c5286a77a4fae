#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "varnel/model/fixture.hpp"

namespace varnel::model {

// How a lit pixel's time offset is chosen.
enum class OffsetMode : std::uint8_t { none, spread, random, linear, radial };

// Which pixels a layer lights and each pixel's time offset; period, phase, bounce and steps
// shape the layer's clock and are applied by the renderer.
struct Modifiers {
    // Lit pixels at the start of each group (0 behaves as 1).
    std::uint32_t buddy = 1;
    // Unlit pixels after them.
    std::uint32_t spacing = 0;
    // Mirrored segments of the offset pattern (0 behaves as 1).
    std::uint32_t wings = 1;
    // Groups after which the spread starts again; 0 = once per wing.
    std::uint32_t repeat = 0;
    OffsetMode offset = OffsetMode::spread;
    bool reverse = false;
    float period = 2.0f;
    float phase = 0.0f;
    // Degrees; 0 = along x, 90 = along y.
    float angle = 0.0f;
    bool bounce = false;
    // 0 = smooth.
    std::uint32_t steps = 0;
    bool operator==(const Modifiers&) const = default;
};

// The time offset (0 to 1) of pixel `i` of `n`, or none when the layer does not light it.
// `precomputed` is entry `i` of compute_spread_offsets when there is one.
std::optional<float> evaluate_modifiers(const Modifiers& modifiers, std::uint64_t i,
                                        std::uint64_t n, std::optional<float> precomputed);

// Position-based offsets, one per position; none unless the offset mode is linear or radial.
std::optional<std::vector<float>> compute_spread_offsets(const Modifiers& modifiers,
                                                         std::span<const Position> positions);

}  // namespace varnel::model
