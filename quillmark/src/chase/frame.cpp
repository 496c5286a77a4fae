/*
 * Gets or creates a frame's per-universe byte buffers and sets single channels in them.
 */
#include "quillmark/frame.hpp"

namespace quillmark {

UniverseBytes& get_universe_buffer(Frame& frame, std::uint16_t universe) {
    return frame.universes.try_emplace(universe)->second;  // added zero-filled
}

void set_channel(Frame& frame, std::uint16_t universe, std::uint16_t channel, std::uint8_t level) {
    // Channels count from 1, so channel 1 is byte 0; out-of-range channels return before any
    // buffer is created.
    if (channel < 1 || channel > varnel::model::channels_per_universe) {
        return;
    }
    get_universe_buffer(frame, universe)[channel - 1] = level;
}

}  // namespace quillmark
