#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "varnel/model/universe_limits.hpp"

namespace quillmark {

using UniverseBytes = std::array<std::uint8_t, varnel::model::channels_per_universe>;

// One rendered output frame: every universe to send, ascending, each 512 channels
// (channel c at index c - 1).
struct Frame {
    std::map<std::uint16_t, UniverseBytes> universes;
    bool operator==(const Frame&) const = default;
};

// The universe's buffer, added zero-filled when the frame has none.
UniverseBytes& get_universe_buffer(Frame& frame, std::uint16_t universe);

// Sets one channel; a channel outside 1-512 is ignored.
void set_channel(Frame& frame, std::uint16_t universe, std::uint16_t channel, std::uint8_t level);

}  // namespace quillmark
