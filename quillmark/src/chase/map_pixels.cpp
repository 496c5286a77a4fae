/*
 * Renders a colour list through the engine's full output plan, then copies each plan universe's
 * bytes into the same universe of the frame.
 */
#include <algorithm>

#include "quillmark/chase.hpp"
#include "varnel/engine/output.hpp"

namespace quillmark {

void map_pixels_to_frame(Frame& frame, const varnel::model::Project& project,
                         std::span<const varnel::engine::Color> colors) {
    varnel::engine::OutputPlan plan = varnel::engine::build_output_plan(project);
    varnel::engine::write_frame(plan, colors);
    for (const varnel::engine::UniverseBuffer& buffer : plan.buffers) {
        UniverseBytes& bytes = get_universe_buffer(frame, buffer.universe);
        // Copies only what both buffers hold, so any frame bytes past a shorter plan buffer keep
        // their old values.
        const std::size_t length = std::min<std::size_t>(buffer.bytes.size(), bytes.size());
        std::copy_n(buffer.bytes.begin(), length, bytes.begin());
    }
}

}  // namespace quillmark
