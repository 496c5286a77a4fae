#pragma once

#include <span>

#include "varnel/engine/color.hpp"

namespace varnel::engine {

// Clamped interpolation over a colour list; an empty list gives black.
Color sample_palette(std::span<const Color> colors, float x);

// Wrapping interpolation, the last colour blending back into the first; an empty list gives
// the hue wheel.
Color sample_palette_cyclic(std::span<const Color> colors, float x);

// Fully saturated hue at x turns around the wheel (red at 0).
Color hue_wheel(float x);

// Value noise on a unit lattice, 0-1.
float value_noise(float x, float y);

}  // namespace varnel::engine
