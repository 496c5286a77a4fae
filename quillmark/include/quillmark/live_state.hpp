#pragma once

#include <cstdint>
#include <utility>
#include <variant>

#include "quillmark/render_cache.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark {

// What the output thread renders from.
struct LiveState {
    LiveState() = default;
    LiveState(Rig rig, RigTestState test) : rig(std::move(rig)), test(std::move(test)) {}
    // A copy takes the rig and the test state; its cache starts cold and is built when needed.
    LiveState(const LiveState& other)
        : rig(other.rig), test(other.test), rig_edits(other.rig_edits) {}
    LiveState& operator=(const LiveState& other) {
        rig = other.rig;
        test = other.test;
        cache = RenderCache();
        rig_edits = other.rig_edits;
        return *this;
    }
    LiveState(LiveState&&) = default;
    LiveState& operator=(LiveState&&) = default;

    Rig rig;
    RigTestState test;
    // The frame cache of `rig`, kept beside it: a rig edit puts in the cache it built for the new
    // rig in the same hold of the state mutex, so the output renders through it at once.
    RenderCache cache;
    // Rig edits committed by edit_live_rig, so an edit made on a copy sees whether another
    // landed meanwhile.
    std::uint64_t rig_edits = 0;
};

// Whether the output renders a frame from the state: a source on, or levels held. Only then
// does it read the frame cache.
inline bool renders_a_frame(const LiveState& live) {
    return !std::holds_alternative<SourceOff>(live.test.source) || !live.test.held.empty();
}

}  // namespace quillmark
