#pragma once

#include <cstdint>
#include <span>

#include "varnel/engine/color.hpp"
#include "varnel/engine/numeric.hpp"
#include "varnel/model/fixture.hpp"

namespace varnel::engine {

// One pixel's DMX bytes in its colour order, the white channel (when the order has one) taking
// the part common to red, green and blue. `out` holds layout.size() bytes. Inline: the per-pixel
// step of every writer of pixel colours.
inline void write_pixel_bytes(std::span<const model::ColorChannel> layout, bool white, Color c,
                              std::uint8_t* out) {
    float w = 0.0f;
    if (white) {
        w = max_f(min_f(min_f(c.r, c.g), c.b), 0.0f);
        c.r -= w;
        c.g -= w;
        c.b -= w;
    }
    // Converted first and then laid out in colour order: straight-line work for the compiler.
    const std::uint8_t values[4] = {to_dmx_byte(c.r), to_dmx_byte(c.g), to_dmx_byte(c.b),
                                    white ? to_dmx_byte(w) : std::uint8_t{0}};
    for (std::size_t n = 0; n < layout.size(); ++n) {
        out[n] = values[static_cast<std::size_t>(layout[n])];
    }
}

}  // namespace varnel::engine
