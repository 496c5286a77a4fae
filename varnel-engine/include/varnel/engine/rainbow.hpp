#pragma once

#include "varnel/engine/color.hpp"
#include "varnel/engine/numeric.hpp"
#include "varnel/model/effect.hpp"

namespace varnel::engine {

// The rainbow effect's colour for a pixel's time offset at the shaped time: a turn of the hue
// wheel per unit of offset. Inline so a caller rendering many pixels gets the renderer's exact
// arithmetic without a call per pixel.
inline Color rainbow_color(const model::RainbowEffect& e, float offset, float shaped_time) {
    const float h = fract(offset * e.scale - shaped_time);
    const float s = clamp_f(e.saturation, 0.0f, 1.0f);
    const float v = clamp_f(e.brightness, 0.0f, 1.0f);
    const float h6 = 6.0f * h;
    const float whole = floor_f(h6);
    const float f = h6 - whole;
    const float p = (1.0f - s) * v;
    const float q = (1.0f - s * f) * v;
    const float r = (1.0f - s * (1.0f - f)) * v;
    switch (sat_byte(whole)) {
        case 0:
            return {v, r, p};
        case 1:
            return {q, v, p};
        case 2:
            return {p, v, r};
        case 3:
            return {p, q, v};
        case 4:
            return {r, p, v};
        default:
            return {v, p, q};
    }
}

}  // namespace varnel::engine
