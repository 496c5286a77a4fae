/*
 * Renders a chase the slow, general way for tests. The layer renderer colours each patched pixel
 * in patch order. The colours are scattered back into pixel order, with DMX fixtures turned to
 * grey levels. The output plan then writes them into the frame's universes.
 */
#include "chase_oracle.hpp"

#include <algorithm>
#include <variant>

#include "chase/chase_map.hpp"
#include "chase/render_cache.hpp"
#include "varnel/engine/effects.hpp"
#include "varnel/engine/layer.hpp"
#include "varnel/engine/output.hpp"
#include "varnel/model/footprint.hpp"

namespace quillmark::test {

namespace model = varnel::model;
using varnel::engine::Color;

// The general engine: a colour for every pixel from the layer renderer.
std::vector<Color> render_chase(ChaseKind kind, const LiveState& live, float phase) {
    const model::Project& project = live.rig.project;
    const std::vector<std::uint64_t> patched = list_patched_pixels(project);
    const auto renderer = varnel::engine::make_renderer(chase_effect(kind), {});
    // All positions are the origin, so the rendered colours differ per pixel only by their place
    // in the patched list.
    const std::vector<model::Position> positions(patched.size());
    const std::vector<Color> rendered =
        varnel::engine::render_layer(*renderer, chase_modifiers(kind), positions, phase);
    // Filled fixture by fixture in project order, so an index here is a pixel-order index like the
    // values in patched.
    std::vector<bool> dmx;  // per pixel of the rig
    for (const model::Fixture& fixture : project.fixtures) {
        dmx.insert(dmx.end(), model::pixel_count(fixture),
                   std::holds_alternative<model::DmxBody>(fixture.body));
    }
    std::vector<Color> out(dmx.size(), Color{0, 0, 0});
    for (std::size_t k = 0; k < patched.size(); ++k) {
        const std::uint64_t p = patched[k];
        // A DMX pixel takes one level from dimmer_level, copied to all three components.
        if (dmx[p]) {
            const float v = dimmer_level(kind, rendered[k]);
            out[p] = Color{v, v, v};
        } else {
            out[p] = rendered[k];
        }
    }
    return out;
}

void map_pixels_to_frame(Frame& frame, const varnel::model::Project& project,
                         std::span<const varnel::engine::Color> colors) {
    varnel::engine::OutputPlan plan = varnel::engine::build_output_plan(project);
    varnel::engine::write_frame(plan, colors);
    for (const varnel::engine::UniverseBuffer& buffer : plan.buffers) {
        UniverseBytes& bytes = get_universe_buffer(frame, buffer.universe);
        // Copies only as many bytes as both buffers hold, so a plan buffer longer than the frame's
        // universe is cut off.
        const std::size_t length = std::min<std::size_t>(buffer.bytes.size(), bytes.size());
        std::copy_n(buffer.bytes.begin(), length, bytes.begin());
    }
}

}  // namespace quillmark::test
