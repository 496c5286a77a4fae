/*
 * Composition and downscaling of GIF frames. The canvas holds one RGBA buffer the size of the
 * GIF's logical screen, plus one saved copy. save must come before restore: restore swaps the two
 * buffers, so the saved state comes back. clear_rect clips any rectangle to the screen. capture
 * turns the current buffer into an output image. scaled_size picks the output dimensions.
 */
#include "media/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace varnel::engine::gif {

// The buffer starts zeroed, which is transparent black. Its size is computed in size_t so width ·
// height · 4 cannot wrap in 32 bits.
Canvas::Canvas(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4, 0) {}

void Canvas::clear_rect(std::int64_t left, std::int64_t top, std::int64_t width,
                        std::int64_t height) {
    // Both corners are clamped to the screen, so a rectangle partly or wholly off it clears only
    // the overlap, possibly nothing. The 64-bit types keep left + width from overflowing.
    const std::int64_t x0 = std::clamp<std::int64_t>(left, 0, width_);
    const std::int64_t x1 = std::clamp<std::int64_t>(left + width, 0, width_);
    const std::int64_t y0 = std::clamp<std::int64_t>(top, 0, height_);
    const std::int64_t y1 = std::clamp<std::int64_t>(top + height, 0, height_);
    for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
            std::uint8_t* p = pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            p[0] = p[1] = p[2] = p[3] = 0;
        }
    }
}

std::vector<std::uint8_t> Canvas::capture(std::uint32_t out_width, std::uint32_t out_height) const {
    // At native size, the buffer is returned as it stands.
    if (out_width == width_ && out_height == height_)
        return pixels_;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * out_height * 4, 0);
    const std::uint64_t w = width_;
    const std::uint64_t h = height_;
    for (std::uint64_t oy = 0; oy < out_height; ++oy) {
        // Each output row covers source rows y0 to y1, never fewer than one, and never past h.
        // Example: h 10 and 4 output rows give rows 2..4 for output row 1. Columns follow the same
        // rule.
        const std::uint64_t y0 = h * oy / out_height;
        const std::uint64_t y1 = std::min(h, std::max(h * (oy + 1) / out_height, y0 + 1));
        for (std::uint64_t ox = 0; ox < out_width; ++ox) {
            const std::uint64_t x0 = w * ox / out_width;
            const std::uint64_t x1 = std::min(w, std::max(w * (ox + 1) / out_width, x0 + 1));
            std::uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (std::uint64_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = &pixels_[(y * w) * 4];
                for (std::uint64_t x = x0; x < x1; ++x) {
                    const std::uint8_t* p = row + x * 4;
                    // Colour is weighted by alpha so transparent pixels do not pull the average
                    // toward black. Alpha itself is averaged over every pixel in the box. Example:
                    // an opaque red pixel next to a clear one gives red 255 and alpha 127.
                    sa += p[3];
                    sr += std::uint64_t{p[0]} * p[3];
                    sg += std::uint64_t{p[1]} * p[3];
                    sb += std::uint64_t{p[2]} * p[3];
                }
            }
            std::uint8_t* o = &out[(oy * out_width + ox) * 4];
            // A box with no alpha at all stays transparent black.
            if (sa > 0) {
                const std::uint64_t n = (y1 - y0) * (x1 - x0);
                o[0] = static_cast<std::uint8_t>(sr / sa);
                o[1] = static_cast<std::uint8_t>(sg / sa);
                o[2] = static_cast<std::uint8_t>(sb / sa);
                o[3] = static_cast<std::uint8_t>(sa / n);
            }
        }
    }
    return out;
}

void scaled_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side,
                 std::uint32_t& out_width, std::uint32_t& out_height) {
    // The scale is capped at 1, so small screens are never enlarged. Each side is rounded and held
    // at 1 or more. Example: 400×100 with max side 64 gives scale 0.16, so 64×16.
    const float s =
        std::min(static_cast<float>(max_side) / static_cast<float>(std::max(width, height)), 1.0f);
    out_width = std::max(1u, static_cast<std::uint32_t>(std::round(static_cast<float>(width) * s)));
    out_height =
        std::max(1u, static_cast<std::uint32_t>(std::round(static_cast<float>(height) * s)));
}

}  // namespace varnel::engine::gif
