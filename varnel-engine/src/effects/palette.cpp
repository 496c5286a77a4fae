/*
 * Colour and noise helpers for effects. The two palettes interpolate linearly between neighbouring
 * entries, clamped or wrapping. The hue wheel walks six sectors of full saturation, and value
 * noise blends four hashed lattice values with smoothstep weights.
 */
#include "varnel/engine/palette.hpp"

#include <algorithm>
#include <cmath>

#include "varnel/engine/numeric.hpp"

namespace varnel::engine {

// Example: three colours and x = 0.75 give y = 1.5, i = 1, a half blend of colors[1] and
// colors[2]. At x = 1, y = 2 and i is held to 1, so the blend factor is 1 and the last colour
// comes back exactly.
Color sample_palette(std::span<const Color> colors, float x) {
    const std::size_t n = colors.size();
    if (n == 0)
        return {};
    if (n == 1)
        return colors[0];
    const float u = clamp_f(x, 0.0f, 1.0f);
    const float y = static_cast<float>(n - 1) * u;
    const std::uint64_t i = std::min<std::uint64_t>(n - 2, sat_index(std::floor(y)));
    return lerp(colors[i], colors[i + 1], y - static_cast<float>(i));
}

// Example: three colours and x = 0.9 give y = 2.7, i = 2, j = 0, so the result is 0.7 of the way
// from the last colour back to the first.
Color sample_palette_cyclic(std::span<const Color> colors, float x) {
    const std::size_t n = colors.size();
    if (n == 0)
        return hue_wheel(x);
    if (n == 1)
        return colors[0];
    const float y = static_cast<float>(n) * fract(x);
    // The min keeps i below n should n × fract(x) round up to n.
    const std::uint64_t i = std::min<std::uint64_t>(n - 1, sat_index(std::floor(y)));
    const std::uint64_t j = i + 1 == n ? 0 : i + 1;
    return lerp(colors[i], colors[j], y - static_cast<float>(i));
}

Color hue_wheel(float x) {
    const float h6 = 6.0f * fract(x);
    const float d = std::floor(h6);
    // Equals h6 − d, the fraction within the sector. Example: x = 0.25 gives h6 = 1.5, d = 1, f =
    // 0.5 and the colour (0.5, 1, 0).
    const float f = 1.0f - (d - h6 + 1.0f);
    switch (sat_byte(d)) {
        case 0:
            return {1.0f, f, 0.0f};
        case 1:
            return {1.0f - f, 1.0f, 0.0f};
        case 2:
            return {0.0f, 1.0f, f};
        case 3:
            return {0.0f, 1.0f - f, 1.0f};
        case 4:
            return {f, 0.0f, 1.0f};
        default:
            return {1.0f, 0.0f, 1.0f - f};
    }
}

// su and sv are smoothstep weights: u = 0.25 gives 0.15625, u = 0.5 gives 0.5. Two row hashes are
// drawn from the cell's y, each is combined with the cell's x and x + 1, and the four values are
// blended bilinearly.
float value_noise(float x, float y) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float u = x - fx;
    const float v = y - fy;
    const float su = u * u * (3.0f - 2.0f * u);
    const float sv = v * v * (3.0f - 2.0f * v);
    const std::int64_t lx = sat_index_signed(fx);
    const std::int64_t ly = sat_index_signed(fy);
    const std::uint64_t uy = static_cast<std::uint64_t>(ly);
    const std::uint64_t base = (uy ^ 0x51ed27a3ULL) * kGolden + uy;
    const std::uint64_t r0 = splitmix64(base + kKey1);
    const std::uint64_t r1 = splitmix64(base + kKey1 + 1);
    auto lattice = [lx](std::uint64_t row, std::uint64_t dx) {
        return unit24(wrap_add(row * kGolden, lx) + dx + kKey1);
    };
    const float lower = lattice(r0, 0) + (lattice(r0, 1) - lattice(r0, 0)) * su;
    const float upper = lattice(r1, 0) + (lattice(r1, 1) - lattice(r1, 0)) * su;
    return lower + (upper - lower) * sv;
}

}  // namespace varnel::engine
