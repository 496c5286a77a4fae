#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace artnet {

inline constexpr std::size_t kMaxChannels = 512;

namespace artdmx_layout {
inline constexpr std::size_t kId = 0;
inline constexpr std::size_t kOpCode = 8;
inline constexpr std::size_t kProtVerHi = 10;
inline constexpr std::size_t kProtVerLo = 11;
inline constexpr std::size_t kSequence = 12;
inline constexpr std::size_t kPhysical = 13;
inline constexpr std::size_t kSubUni = 14;
inline constexpr std::size_t kNet = 15;
inline constexpr std::size_t kLength = 16;
inline constexpr std::size_t kData = 18;
inline constexpr std::size_t kFullSize = kData + kMaxChannels;  // 530
}  // namespace artdmx_layout

using ArtDmxPacket = std::span<std::uint8_t, artdmx_layout::kFullSize>;

// The 15-bit Art-Net port-address a rig universe goes out as, or none when it is not sent.
// Counting from zero, universe 1 is port-address 0 and universe 0 is not sent.
std::optional<std::uint16_t> artnet_port_address(std::uint16_t universe, bool from_one);

// Writes what stays the same in every ArtDmx packet.
void prepare_artdmx_packet(ArtDmxPacket packet);

// Fills in one universe on a prepared packet; returns the packet's length (18 + the data
// length, which is the channel count rounded up to even and at least 2).
std::size_t patch_artdmx_packet(ArtDmxPacket packet, std::uint8_t sequence,
                                std::uint16_t port_address, std::span<const std::uint8_t> channels);

// A whole ArtDmx packet in one go; returns its length.
std::size_t build_artdmx_packet(ArtDmxPacket packet, std::uint8_t sequence,
                                std::uint16_t port_address, std::span<const std::uint8_t> channels);

}  // namespace artnet
