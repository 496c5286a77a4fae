#pragma once

#include <cstdint>

namespace varnel::model {

// The universes and channels a patch, a test or a packet may address.
inline constexpr std::uint16_t first_universe = 1;
inline constexpr std::uint16_t last_universe = 63999;
inline constexpr std::uint16_t channels_per_universe = 512;

}  // namespace varnel::model
