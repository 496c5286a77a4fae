#pragma once

#include "varnel/model/color.hpp"

namespace varnel::engine {

using model::Color;

// A colour sample with straight (not premultiplied) alpha.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    bool operator==(const Rgba&) const = default;
};

// a + (b - a) * t per channel.
inline Color lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace varnel::engine
