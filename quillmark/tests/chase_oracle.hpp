#pragma once

// The general engine that the driver's direct writes are held to: the chase rendered by the
// layer renderer and mapped through the output plan, slow and plain.

#include <span>
#include <vector>

#include "quillmark/chase.hpp"
#include "quillmark/frame.hpp"
#include "quillmark/live_state.hpp"
#include "varnel/engine/color.hpp"

namespace quillmark::test {

// One colour per pixel of the rig (pixel order); unpatched pixels black.
std::vector<varnel::engine::Color> render_chase(ChaseKind kind, const LiveState& live, float phase);

// Writes one colour per pixel (pixel order) into the frame through the output plan.
void map_pixels_to_frame(Frame& frame, const varnel::model::Project& project,
                         std::span<const varnel::engine::Color> colors);

}  // namespace quillmark::test
