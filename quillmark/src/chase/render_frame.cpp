/*
 * Builds one rig-test output frame per tick. It starts from the project's cached blank frame,
 * writes a chase or a channel/pixel check into it, then lays held keypad levels on top. The chase
 * phase lives in the test state and moves by dt scaled by rig speed, so each tick should make one
 * call with the time elapsed since the last. The render cache supplies per-project data: the blank
 * frame, the chase map, rainbow offsets and scratch colours.
 */
#include <cmath>

#include "chase_map.hpp"
#include "quillmark/chase.hpp"
#include "render_cache.hpp"

namespace quillmark {
namespace {

// Keeps the phase in [0, 20). For example, phase 19.5, dt 0.1 and speed 10 give 20.5, which fmod
// turns into 0.5. A negative dt or speed gives a negative remainder, which is lifted by 20.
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

// The chase straight into a frame that holds the blank frame, along the chase map.
void write_chase(ChaseKind kind, RenderCacheData& data, float phase, Frame& frame) {
    // Rainbow shapes the time with the chase's modifiers and writes straight from the offsets.
    // Other kinds first fill data.rendered, which write_stepped_chase then reads, so those two
    // calls must stay in this order.
    if (kind == ChaseKind::rainbow) {
        const float shaped = varnel::engine::shape_time(chase_modifiers(kind), phase);
        write_rainbow_chase(data.chase_map,
                            std::get<varnel::model::RainbowEffect>(chase_effect(kind)),
                            data.rainbow_offsets->offsets, shaped, frame);
        return;
    }
    render_stepped_colors(kind, data, phase);
    write_stepped_chase(data.chase_map, kind, data.rendered, frame);
}

}  // namespace

bool render_frame_into(LiveState& live, double dt, RenderCache& cache, RenderedFrame& out) {
    RigTestState& test = live.test;
    // With the source off and nothing held there is nothing to send. If the source is off but
    // levels are held, a blank frame carrying the holds is still produced.
    if (std::holds_alternative<SourceOff>(test.source) && test.held.empty()) {
        return false;
    }
    RenderCacheData& data = cache.for_project(live.rig.project);
    out.frame = *data.blank;  // reuses the frame's buffers
    // Cleared each tick so that only a check source reports a step.
    out.check.reset();
    if (const auto* chase = std::get_if<SourceChase>(&test.source)) {
        // The phase accumulates as a double across ticks and is narrowed to float only for
        // writing.
        test.chase_phase = advance_phase(test.chase_phase, dt, live.rig.speed);
        write_chase(chase->chase, data, static_cast<float>(test.chase_phase), out.frame);
    } else if (std::holds_alternative<SourceCheck>(test.source)) {
        out.check = render_check(test.check, live, out.frame);
    }
    // Holds go last, so on their channels they override whatever the chase or check wrote.
    apply_held_levels(test.held, out.frame);
    return true;
}

std::optional<RenderedFrame> render_frame(LiveState& live, double dt, RenderCache& cache) {
    RenderedFrame rendered;
    if (!render_frame_into(live, dt, cache, rendered)) {
        return std::nullopt;
    }
    return rendered;
}

// Nothing cached survives between calls of this overload, because a fresh cache is made each time.
std::optional<RenderedFrame> render_frame(LiveState& live, double dt) {
    RenderCache cache;
    return render_frame(live, dt, cache);
}

}  // namespace quillmark
