#pragma once

#include <cstdint>
#include <span>
#include <vector>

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
    std::size_t dmx_slot = 0;  // for a DMX head: its slot in the output plan
};

// Where every patched pixel's bytes lie in a frame laid out like the blank frame, in pixel
// order: the order the output plan writes, so overlapping fixtures end the same way. Lets a
// chase be written straight into the frame's buffers instead of through colour lists and the
// plan's own buffers.
struct ChaseMap {
    // False when the plan does something the runs cannot (another target than multicast, a
    // universe missing from the blank frame, channels past 512): the general path renders then.
    bool usable = false;
    std::vector<ChaseRun> runs;
};

ChaseMap build_chase_map(const varnel::engine::OutputPlan& plan, const Frame& blank,
                         std::span<const std::uint64_t> patched);

// The time offset the modifiers give each of `patched_count` pixels in patch order; NaN for a
// pixel they leave dark.
std::vector<float> chase_offsets(const varnel::model::Modifiers& modifiers,
                                 std::uint64_t patched_count);

// A dimmer's one level for a chase colour.
float dimmer_level(ChaseKind kind, const varnel::engine::Color& c);

// Writes the chase into `frame`, which holds the blank frame's universes (zeros), through the
// map. `stepped` holds the white and rgbw chases' colours of patch-order pixels 0 to 3 (they
// repeat every fourth pixel); `offsets` and `shaped_time` drive the rainbow.
void write_stepped_chase(const ChaseMap& map, const varnel::engine::OutputPlan& plan,
                         ChaseKind kind, std::span<const varnel::engine::Color> stepped,
                         Frame& frame);
void write_rainbow_chase(const ChaseMap& map, const varnel::engine::OutputPlan& plan,
                         const varnel::model::RainbowEffect& effect, std::span<const float> offsets,
                         float shaped_time, Frame& frame);

}  // namespace quillmark
