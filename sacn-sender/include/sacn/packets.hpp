#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sacn {

using Cid = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kMaxChannels = 512;
inline constexpr std::size_t kMaxDiscoveryUniverses = 512;

// Data packet: root layer, framing layer, DMP layer, then the channel bytes.
namespace data_layout {
inline constexpr std::size_t kFramingFlagsLength = 38;
inline constexpr std::size_t kFramingVector = 40;
inline constexpr std::size_t kSourceName = 44;
inline constexpr std::size_t kPriority = 108;
inline constexpr std::size_t kSyncAddress = 109;
inline constexpr std::size_t kSequence = 111;
inline constexpr std::size_t kOptions = 112;
inline constexpr std::size_t kUniverse = 113;
inline constexpr std::size_t kDmpFlagsLength = 115;
inline constexpr std::size_t kDmpVector = 117;
inline constexpr std::size_t kAddressDataType = 118;
inline constexpr std::size_t kFirstPropertyAddress = 119;
inline constexpr std::size_t kAddressIncrement = 121;
inline constexpr std::size_t kPropertyValueCount = 123;
inline constexpr std::size_t kStartCode = 125;
inline constexpr std::size_t kChannels = 126;
inline constexpr std::size_t kFullSize = kChannels + kMaxChannels;  // 638
}  // namespace data_layout

// Universe discovery packet: root layer, framing layer, discovery layer, then the list.
namespace discovery_layout {
inline constexpr std::size_t kFramingFlagsLength = 38;
inline constexpr std::size_t kFramingVector = 40;
inline constexpr std::size_t kSourceName = 44;
inline constexpr std::size_t kReserved = 108;
inline constexpr std::size_t kDiscoveryFlagsLength = 112;
inline constexpr std::size_t kDiscoveryVector = 114;
inline constexpr std::size_t kPage = 118;
inline constexpr std::size_t kLastPage = 119;
inline constexpr std::size_t kUniverses = 120;
inline constexpr std::size_t kFullSize = kUniverses + 2 * kMaxDiscoveryUniverses;  // 1144
}  // namespace discovery_layout

inline constexpr std::uint32_t kVectorRootData = 0x00000004;
inline constexpr std::uint32_t kVectorRootExtended = 0x00000008;
inline constexpr std::uint8_t kOptionStreamTerminated = 0x40;
inline constexpr std::uint8_t kMaxPriority = 200;

using DataPacket = std::span<std::uint8_t, data_layout::kFullSize>;
using DiscoveryPacket = std::span<std::uint8_t, discovery_layout::kFullSize>;

// The first 38 bytes of every packet, for a packet of total_length bytes.
void write_sacn_root_layer(std::span<std::uint8_t> packet, std::size_t total_length,
                           std::uint32_t root_vector, const Cid& cid);

// The 64-byte Source Name field: at most 63 bytes, cut on a UTF-8 boundary, zero-padded.
void write_sacn_source_name(std::span<std::uint8_t, 64> field, std::string_view name);

// Writes what stays the same for every data packet of one sender.
void prepare_sacn_data_packet(DataPacket packet, const Cid& cid, std::string_view source_name,
                              std::uint8_t priority);

// Fills in one universe on a prepared packet; returns the packet's length.
std::size_t patch_sacn_data_packet(DataPacket packet, std::uint16_t universe, std::uint8_t sequence,
                                   bool terminated, std::span<const std::uint8_t> channels);

// A whole data packet in one go; returns its length.
std::size_t build_sacn_data_packet(DataPacket packet, const Cid& cid, std::string_view source_name,
                                   std::uint8_t priority, std::uint16_t universe,
                                   std::uint8_t sequence, bool terminated,
                                   std::span<const std::uint8_t> channels);

// One page of universe discovery (at most 512 universes, ascending); returns its length.
std::size_t build_sacn_discovery_packet(DiscoveryPacket packet, const Cid& cid,
                                        std::string_view source_name, std::uint8_t page,
                                        std::uint8_t last_page,
                                        std::span<const std::uint16_t> universes);

}  // namespace sacn
