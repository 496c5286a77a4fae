#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "varnel/engine/color.hpp"
#include "varnel/engine/numeric.hpp"
#include "varnel/model/effect.hpp"
#include "varnel/model/fixture.hpp"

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

// rainbow_color as DMX bytes (to_dmx_byte of each channel) for colour orders without white.
// Within a sector two channels are the effect's constant value and floor, so each pixel converts
// only the one channel that varies. Same arithmetic as rainbow_color, step for step.
class RainbowBytes {
  public:
    explicit RainbowBytes(const model::RainbowEffect& e)
        : effect_(e),
          scale_(e.scale),
          s_(clamp_f(e.saturation, 0.0f, 1.0f)),
          v_(clamp_f(e.brightness, 0.0f, 1.0f)),
          top_(to_dmx_byte(v_)),
          floor_(to_dmx_byte((1.0f - s_) * v_)) {}

    // Writes red, green and blue at out[at[0]], out[at[1]] and out[at[2]].
    void write(float offset, float shaped_time, std::uint8_t* out,
               const std::size_t (&at)[3]) const {
        const float h = fract(offset * scale_ - shaped_time);
        const float h6 = 6.0f * h;
        const float whole = floor_f(h6);
        const float f = h6 - whole;
        std::uint8_t r, g, b;
        switch (sat_byte(whole)) {
            case 0:
                r = top_, g = rising(f), b = floor_;
                break;
            case 1:
                r = falling(f), g = top_, b = floor_;
                break;
            case 2:
                r = floor_, g = top_, b = rising(f);
                break;
            case 3:
                r = floor_, g = falling(f), b = top_;
                break;
            case 4:
                r = rising(f), g = floor_, b = top_;
                break;
            default:
                r = top_, g = floor_, b = falling(f);
                break;
        }
        out[at[0]] = r;
        out[at[1]] = g;
        out[at[2]] = b;
    }

    // write() for `count` pixels of 3 bytes each from `out` on, pixel j at offsets[j], with the
    // same results. Where the offsets run one way (as the chase's do), only the pixels where a
    // byte changes are worked out and the stretches between them are copies.
    void write_run(const float* offsets, std::size_t count, float shaped_time, std::uint8_t* out,
                   const std::size_t (&at)[3]) const;
    // The same for a four-channel order with white (`layout`), as write_pixel_bytes lays out
    // rainbow_color: the white channel takes the part common to red, green and blue.
    void write_white_run(const float* offsets, std::size_t count, float shaped_time,
                         std::uint8_t* out, std::span<const model::ColorChannel> layout) const;

  private:
    std::uint8_t falling(float f) const { return to_dmx_byte((1.0f - s_ * f) * v_); }
    std::uint8_t rising(float f) const { return to_dmx_byte((1.0f - s_ * (1.0f - f)) * v_); }

    model::RainbowEffect effect_;
    float scale_;
    float s_;
    float v_;
    std::uint8_t top_;
    std::uint8_t floor_;
};

}  // namespace varnel::engine
