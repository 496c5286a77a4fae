#include <algorithm>
#include <cmath>

#include "quillmark/chase.hpp"
#include "render_cache.hpp"

namespace quillmark {
namespace {

double advance_phase(double phase, double dt, float speed) {
    double next = std::fmod(dt * static_cast<double>(speed) + phase, 20.0);
    if (next < 0.0) {
        next += 20.0;
    }
    // A tiny negative remainder plus 20 rounds to 20 itself; that is the start of a cycle.
    if (!(next < 20.0)) {
        next = 0.0;
    }
    return next;
}

// Writes the colours through the cached plan and copies its universes over the frame's.
void map_through_plan(Frame& frame, varnel::engine::OutputPlan& plan,
                      std::span<const varnel::engine::Color> colors) {
    varnel::engine::write_frame(plan, colors);
    for (const varnel::engine::UniverseBuffer& buffer : plan.buffers) {
        UniverseBytes& bytes = get_universe_buffer(frame, buffer.universe);
        const std::size_t length = std::min<std::size_t>(buffer.bytes.size(), bytes.size());
        std::copy_n(buffer.bytes.begin(), length, bytes.begin());
    }
}

}  // namespace

std::optional<RenderedFrame> render_frame(LiveState& live, double dt, RenderCache& cache) {
    TestState& test = live.test;
    if (std::holds_alternative<SourceOff>(test.source) && test.held.empty()) {
        return std::nullopt;
    }
    RenderCacheData& data = cache.for_project(live.rig.project);
    RenderedFrame rendered{data.blank, std::nullopt};
    if (const auto* chase = std::get_if<SourceChase>(&test.source)) {
        test.chase_phase = advance_phase(test.chase_phase, dt, live.rig.speed);
        std::vector<varnel::engine::Color> colors;
        render_chase_into(chase->chase, data, static_cast<float>(test.chase_phase), colors);
        map_through_plan(rendered.frame, data.plan, colors);
    } else if (std::holds_alternative<SourceCheck>(test.source)) {
        rendered.check = render_check(test.check, live, rendered.frame);
    }
    apply_held_levels(test.held, rendered.frame);
    return rendered;
}

std::optional<RenderedFrame> render_frame(LiveState& live, double dt) {
    RenderCache cache;
    return render_frame(live, dt, cache);
}

}  // namespace quillmark
