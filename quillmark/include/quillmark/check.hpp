#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quillmark/frame.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig_test_state.hpp"
#include "varnel/model/project.hpp"

namespace quillmark {

// A pixel's number in patch order (from 1) and the number of pixels in patch order.
struct CheckPixel {
    std::uint64_t number = 0;
    std::uint64_t count = 0;
    bool operator==(const CheckPixel&) const = default;
};

// What the channel check lights on this tick.
struct CheckStep {
    std::string label;
    std::uint16_t universe = 0;
    std::uint16_t address = 0;        // for a pixel, its first channel
    std::optional<CheckPixel> pixel;  // none in channel mode
    bool operator==(const CheckStep&) const = default;
};

// Lights the check's channels in the frame and names them.
std::optional<CheckStep> render_check(const Check& check, const LiveState& live, Frame& frame);

// The label of what is patched at the channel, or none.
std::optional<std::string> describe_channel(const LiveState& live, std::uint16_t universe,
                                            std::uint16_t address);

// Moves the check one pixel (pixel mode) or one channel (channel mode), wrapping at the ends.
void step_check(Check& check, const varnel::model::Project& project, bool forward);

}  // namespace quillmark
