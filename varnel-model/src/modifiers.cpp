/*
 * Decides for each element whether it is lit and which offset between 0 and 1 its effect gets.
 * Indices form groups of buddy lit elements followed by spacing dark ones. Each lit group takes an
 * offset from a hash of its index, from its rank folded across wings, or from a precomputed
 * position value folded the same way. compute_spread_offsets produces those position values for
 * evaluate_modifiers, and ModifierWalk caches the rank constants for a count n.
 */
#include "varnel/model/modifiers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "varnel/model/modifier_walk.hpp"

namespace varnel::model {
namespace {

// SplitMix64's finaliser: a well-spread value per group index.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 24 bits of the hash and scales them by 2^-24, giving a value in [0,1); every
// element of one group shares it.
float random_offset(std::uint64_t group) {
    return static_cast<float>(mix(group) >> 40) * 0x1p-24f;
}

// Folds a position-based offset into the wings.
float folded_offset(const Modifiers& m, float precomputed) {
    // Clamps to [0,1], stretches across the wings and mirrors each odd wing, so with 2 wings both
    // 0.25 and 0.75 give 0.5. The cap keeps an input of 1 inside the last wing.
    const float wings = static_cast<float>(m.wings == 0 ? 1u : m.wings);
    float x = precomputed;
    if (x < 0.0f) {
        x = 0.0f;
    } else if (x > 1.0f) {
        x = 1.0f;
    }
    x *= wings;
    const float cap = wings - 0.0001f;
    if (!(x < cap)) {
        x = cap;  // NaN lands here as well
    }
    const float k = std::floor(x);
    float f = x - k;
    if (std::fmod(k, 2.0f) == 1.0f) {
        f = 1.0f - f;
    }
    if (m.reverse) {
        f = 1.0f - f;
    }
    return f;
}

// Rounds up without the overflow of (a + b - 1) / b.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Ranks a group within its wing, mirrored in odd wings, then wraps by repeat. With n 10, buddy 1,
// no spacing and 2 wings there are 5 groups per wing. Group 6 is position 1 of wing 1, mirrors to
// 3, and with repeat 0 gives 3/5, the same as group 3.
float spread_offset(const Modifiers& m, std::uint64_t group, std::uint64_t n,
                    std::uint64_t group_length) {
    std::uint64_t groups = std::max<std::uint64_t>(ceil_div(n, group_length), 1);
    std::uint64_t wings = std::min<std::uint64_t>(m.wings == 0 ? 1 : m.wings, groups);
    std::uint64_t per_wing = ceil_div(groups, wings);
    std::uint64_t wing = group / per_wing;
    std::uint64_t p = group % per_wing;
    if (wing % 2 == 1) {
        p = per_wing - 1 - p;
    }
    std::uint64_t repeat = m.repeat == 0 ? per_wing : m.repeat;
    p %= repeat;
    if (m.reverse) {
        p = repeat - 1 - p;
    }
    return static_cast<float>(p) / static_cast<float>(repeat);
}

// Maps a float to an integer whose order is the IEEE 754 total order.
std::int32_t total_order_key(float value) {
    // Flipping the low 31 bits of a negative float reverses their order, so -2 sorts below -1, and
    // -0 maps to -1, just under +0.
    auto bits = std::bit_cast<std::int32_t>(value);
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

}  // namespace

std::optional<float> evaluate_modifiers(const Modifiers& modifiers, std::uint64_t i,
                                        std::uint64_t n, std::optional<float> precomputed) {
    // A buddy of 0 counts as 1. With buddy 2 and spacing 1 the cycle is 3: index 5 has remainder 2
    // and is dark, while index 4 is lit in group 1.
    const std::uint64_t lit = modifiers.buddy == 0 ? 1 : modifiers.buddy;
    const std::uint64_t group_length = lit + modifiers.spacing;
    const std::uint64_t group = i / group_length;
    if (i % group_length >= lit) {
        return std::nullopt;
    }
    switch (modifiers.offset) {
        case OffsetMode::none:
            return 0.0f;
        case OffsetMode::random:
            return random_offset(group);
        case OffsetMode::linear:
        case OffsetMode::radial:
            if (precomputed) {
                return folded_offset(modifiers, *precomputed);
            }
            break;
        case OffsetMode::spread:
            break;
    }
    return spread_offset(modifiers, group, n, group_length);
}

std::optional<std::vector<float>> compute_spread_offsets(const Modifiers& modifiers,
                                                         std::span<const Position> positions) {
    // Modes other than linear and radial get nullopt, while an empty span gives an empty vector.
    const bool linear = modifiers.offset == OffsetMode::linear;
    if (!linear && modifiers.offset != OffsetMode::radial) {
        return std::nullopt;
    }
    std::vector<float> values;
    if (positions.empty()) {
        return values;
    }
    values.reserve(positions.size());
    const float angle = modifiers.angle * 0.017453292f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Linear projects x and y onto the angle's direction and measures from the smallest value.
    // Radial uses the distance from the origin and keeps 0 as its floor.
    float lo = linear ? std::numeric_limits<float>::infinity() : 0.0f;
    float hi = -std::numeric_limits<float>::infinity();
    for (const auto& p : positions) {
        const float v = linear ? p.x * c + p.y * s : std::sqrt((p.x * p.x + p.y * p.y) + p.z * p.z);
        values.push_back(v);
        if (std::isnan(v)) {
            continue;
        }
        if (linear) {
            lo = std::min(lo, v);
        }
        hi = std::max(hi, v);
    }
    constexpr float min_range = 0x1p-23f;
    float range = hi - lo;
    if (!(range >= min_range)) {
        range = min_range;  // also a NaN range
    }

    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end(),
              [](float x, float y) { return total_order_key(x) < total_order_key(y); });
    // Gaps over 0.1% of the range count as steps, and the top value maps to steps/(steps+1). For
    // example, x of 0, 1, 2 at angle 0 gives range 2, 2 steps and offsets 0, 1/3, 2/3.
    const float step = 0.001f * range;
    std::uint64_t steps = 0;
    for (std::size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k] - sorted[k - 1] > step) {
            ++steps;
        }
    }
    const float t = static_cast<float>(steps) / static_cast<float>(steps + 1);
    for (float& v : values) {
        v = (v - lo) / range * t;
    }
    return values;
}

// Derives groups, wings, per_wing and repeat exactly as spread_offset does, so the two must change
// together.
ModifierWalk::ModifierWalk(const Modifiers& modifiers, std::uint64_t n)
    : modifiers_(modifiers),
      n_(n),
      by_spread_(modifiers.offset == OffsetMode::spread),
      by_position_(modifiers.offset == OffsetMode::linear ||
                   modifiers.offset == OffsetMode::radial),
      reverse_(modifiers.reverse),
      lit_(modifiers.buddy == 0 ? 1 : modifiers.buddy) {
    group_length_ = lit_ + modifiers.spacing;
    const std::uint64_t groups = std::max<std::uint64_t>(ceil_div(n, group_length_), 1);
    const std::uint64_t wings =
        std::min<std::uint64_t>(modifiers.wings == 0 ? 1 : modifiers.wings, groups);
    per_wing_ = ceil_div(groups, wings);
    repeat_ = modifiers.repeat == 0 ? per_wing_ : modifiers.repeat;
}

}  // namespace varnel::model
