#include <cmath>

#include "quillmark/chase.hpp"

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

}  // namespace

std::optional<RenderedFrame> render_frame(LiveState& live, double dt) {
    TestState& test = live.test;
    if (std::holds_alternative<SourceOff>(test.source) && test.held.empty()) {
        return std::nullopt;
    }
    RenderedFrame rendered{make_blank_frame(live.rig.project), std::nullopt};
    if (const auto* chase = std::get_if<SourceChase>(&test.source)) {
        test.chase_phase = advance_phase(test.chase_phase, dt, live.rig.speed);
        const auto colors = render_chase(chase->chase, live, static_cast<float>(test.chase_phase));
        map_pixels_to_frame(rendered.frame, live.rig.project, colors);
    } else if (std::holds_alternative<SourceCheck>(test.source)) {
        rendered.check = render_check(test.check, live, rendered.frame);
    }
    apply_held_levels(test.held, rendered.frame);
    return rendered;
}

}  // namespace quillmark
