#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pixel_stretches.hpp"
#include "quillmark/frame.hpp"
#include "quillmark/rig_test_state.hpp"
#include "varnel/engine/color.hpp"
#include "varnel/engine/output.hpp"
#include "varnel/model/effect.hpp"
#include "varnel/model/modifiers.hpp"

namespace quillmark {

// A stretch of pixels whose bytes go one after another into one universe of the blank frame,
// or one DMX head.
struct ChaseRun {
    std::size_t universe_index = 0;  // into the blank frame's universes
    std::uint16_t start = 0;         // the first pixel's first byte in that universe
    std::uint64_t rank = 0;          // the first pixel's place in patch order
    std::uint64_t count = 0;         // pixels (1 for a DMX head)
    std::span<const varnel::model::ColorChannel> layout;  // empty for a DMX head
    bool white = false;
    varnel::engine::DmxSlot dmx;  // for a DMX head: its slot (no mode for pixels)
};

// Where every patched pixel's bytes lie in a frame laid out like the blank frame, in pixel
// order: the order the output plan writes, so overlapping fixtures end the same way. Lets a
// chase be written straight into the frame's buffers instead of through colour lists and the
// plan's own buffers.
struct ChaseMap {
    std::vector<ChaseRun> runs;
};

// Laid out from the fixtures as the output plan lays out a rig whose patches all go by
// multicast (the controllers are not looked at), a stretch at a time rather than a slot per
// pixel: a strip costs a run, not a slot for each of its pixels. `blank` is the project's blank
// frame.
ChaseMap build_chase_map(const varnel::model::Project& project, const ProjectStretches& stretches,
                         const Frame& blank);

// The time offset the modifiers give each of `patched_count` pixels in patch order; NaN for a
// pixel they leave dark.
std::vector<float> chase_offsets(const varnel::model::Modifiers& modifiers,
                                 std::uint64_t patched_count);

// A dimmer's one level for a chase colour.
float dimmer_level(ChaseKind kind, const varnel::engine::Color& c);

// Writes the chase into `frame`, which holds the blank frame's universes (zeros), through the
// map. `stepped` holds the white and rgbw chases' colours of patch-order pixels 0 to 3 (they
// repeat every fourth pixel); `offsets` and `shaped_time` drive the rainbow.
void write_stepped_chase(const ChaseMap& map, ChaseKind kind,
                         std::span<const varnel::engine::Color> stepped, Frame& frame);
void write_rainbow_chase(const ChaseMap& map, const varnel::model::RainbowEffect& effect,
                         std::span<const float> offsets, float shaped_time, Frame& frame);

}  // namespace quillmark
