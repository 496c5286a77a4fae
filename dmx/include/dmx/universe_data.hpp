#pragma once

#include <cstdint>
#include <span>

namespace dmx {

// One universe of a frame, as every protocol sender takes it: its number and its channel
// bytes, channel 1 first.
struct UniverseData {
    std::uint16_t universe = 0;
    std::span<const std::uint8_t> channels;
};

}  // namespace dmx
