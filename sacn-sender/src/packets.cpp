/*
 * Serializes sACN data and universe discovery packets into fixed-size byte buffers, every
 * multi-byte field big-endian. A data packet is written in two steps: prepare_sacn_data_packet
 * zeroes the buffer and fills what stays the same for a sender (root layer, CID, source name,
 * priority, DMP constants), then patch_sacn_data_packet rewrites only what changes per send and
 * returns how many leading bytes form the datagram. build_sacn_data_packet runs both. Discovery
 * packets are built whole each time, since their length and universe list change together.
 */
#include "sacn/packets.hpp"

#include <algorithm>
#include <cstring>

namespace sacn {
namespace {

constexpr std::uint8_t kAcnPacketIdentifier[12] = {'A', 'S', 'C', '-', 'E', '1',
                                                   '.', '1', '7', 0,   0,   0};
// Top nibble of every layer's 16-bit Flags and Length field; the low 12 bits hold the layer's
// length from its own start to the end of the packet.
constexpr std::uint16_t kFlags = 0x7000;
constexpr std::uint32_t kVectorFramingData = 0x00000002;
constexpr std::uint32_t kVectorFramingDiscovery = 0x00000002;
constexpr std::uint32_t kVectorDiscoveryUniverseList = 0x00000001;
constexpr std::uint8_t kVectorDmpSetProperty = 0x02;
constexpr std::uint8_t kAddressDataType = 0xA1;
// Offsets shared by data and discovery packets: root Flags and Length at 16, the 32-bit root
// vector at 18, the 16-byte CID at 22.
constexpr std::size_t kRootFlagsLength = 16;
constexpr std::size_t kRootVector = 18;
constexpr std::size_t kCid = 22;
constexpr std::size_t kSourceNameSize = 64;

void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// Flags and Length of a layer that runs from `offset` to the end of the packet.
void put_flags_length(std::uint8_t* packet, std::size_t offset, std::size_t total_length) {
    // Example: a 129-byte data packet gives the root layer 0x7000 | (129 - 16) = 0x7071.
    put16(packet + offset, kFlags | static_cast<std::uint32_t>(total_length - offset));
}

}  // namespace

void write_sacn_root_layer(std::span<std::uint8_t> packet, std::size_t total_length,
                           std::uint32_t root_vector, const Cid& cid) {
    std::uint8_t* p = packet.data();
    put16(p + 0, 0x0010);
    put16(p + 2, 0x0000);
    std::memcpy(p + 4, kAcnPacketIdentifier, sizeof kAcnPacketIdentifier);
    put_flags_length(p, kRootFlagsLength, total_length);
    put32(p + kRootVector, root_vector);
    std::memcpy(p + kCid, cid.data(), cid.size());
}

void write_sacn_source_name(std::span<std::uint8_t, 64> field, std::string_view name) {
    std::size_t length = name.size();
    // Names of 64 bytes or more are cut to 63 so the field keeps a closing zero; shorter names are
    // copied whole and zero-padded.
    if (length >= kSourceNameSize) {
        // Example: 62 'a' then é (0xC3 0xA9) is cut to 63, index 63 holds the continuation byte
        // 0xA9, so the cut backs off to 62, where 0xC3 stops it, and no half character is copied.
        length = kSourceNameSize - 1;
        // Back off while the byte after the cut continues the character before it.
        while (length > 0 && (static_cast<std::uint8_t>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::fill(field.begin(), field.end(), 0);
    std::memcpy(field.data(), name.data(), length);
}

void prepare_sacn_data_packet(DataPacket packet, const Cid& cid, std::string_view source_name,
                              std::uint8_t priority) {
    namespace at = data_layout;
    // Everything not written here or by the patch stays 0, and the patch never touches these
    // fields, so one prepare serves every later send.
    std::fill(packet.begin(), packet.end(), 0);
    std::uint8_t* p = packet.data();
    write_sacn_root_layer(packet, at::kFullSize, kVectorRootData, cid);
    put32(p + at::kFramingVector, kVectorFramingData);
    write_sacn_source_name(packet.subspan<at::kSourceName, kSourceNameSize>(), source_name);
    // Priorities above kMaxPriority are clamped rather than refused.
    p[at::kPriority] = std::min(priority, kMaxPriority);
    put16(p + at::kSyncAddress, 0);
    p[at::kDmpVector] = kVectorDmpSetProperty;
    p[at::kAddressDataType] = kAddressDataType;
    put16(p + at::kFirstPropertyAddress, 0x0000);
    put16(p + at::kAddressIncrement, 0x0001);
    p[at::kStartCode] = 0x00;
}

std::size_t patch_sacn_data_packet(DataPacket packet, std::uint16_t universe, std::uint8_t sequence,
                                   bool terminated, std::span<const std::uint8_t> channels) {
    namespace at = data_layout;
    std::size_t count = std::min(channels.size(), kMaxChannels);
    std::size_t length = at::kChannels + count;
    std::uint8_t* p = packet.data();
    // All three layer lengths follow the channel count, so each patch rewrites them; 3 channels
    // give length 129, framing 0x7000 | 91 and DMP 0x7000 | 14.
    put_flags_length(p, kRootFlagsLength, length);
    put_flags_length(p, at::kFramingFlagsLength, length);
    p[at::kSequence] = sequence;
    // Set or cleared on every patch, so a terminated mark never carries over to the next packet in
    // the same buffer.
    p[at::kOptions] = terminated ? kOptionStreamTerminated : 0;
    put16(p + at::kUniverse, universe);
    put_flags_length(p, at::kDmpFlagsLength, length);
    // The count includes the start code byte in front of the channels.
    put16(p + at::kPropertyValueCount, static_cast<std::uint32_t>(count + 1));
    if (count > 0) {
        std::memcpy(p + at::kChannels, channels.data(), count);
    }
    return length;
}

std::size_t build_sacn_data_packet(DataPacket packet, const Cid& cid, std::string_view source_name,
                                   std::uint8_t priority, std::uint16_t universe,
                                   std::uint8_t sequence, bool terminated,
                                   std::span<const std::uint8_t> channels) {
    prepare_sacn_data_packet(packet, cid, source_name, priority);
    return patch_sacn_data_packet(packet, universe, sequence, terminated, channels);
}

std::size_t build_sacn_discovery_packet(DiscoveryPacket packet, const Cid& cid,
                                        std::string_view source_name, std::uint8_t page,
                                        std::uint8_t last_page,
                                        std::span<const std::uint16_t> universes) {
    namespace at = discovery_layout;
    // Universes beyond kMaxDiscoveryUniverses are dropped, and the list is written in the given
    // order; paging and sorting are left to the caller.
    std::size_t count = std::min(universes.size(), kMaxDiscoveryUniverses);
    std::size_t length = at::kUniverses + 2 * count;
    std::uint8_t* p = packet.data();
    std::fill(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length), 0);
    write_sacn_root_layer(packet, length, kVectorRootExtended, cid);
    put_flags_length(p, at::kFramingFlagsLength, length);
    put32(p + at::kFramingVector, kVectorFramingDiscovery);
    write_sacn_source_name(packet.subspan<at::kSourceName, kSourceNameSize>(), source_name);
    put32(p + at::kReserved, 0);
    put_flags_length(p, at::kDiscoveryFlagsLength, length);
    put32(p + at::kDiscoveryVector, kVectorDiscoveryUniverseList);
    p[at::kPage] = page;
    p[at::kLastPage] = last_page;
    for (std::size_t i = 0; i < count; ++i) {
        put16(p + at::kUniverses + 2 * i, universes[i]);
    }
    return length;
}

}  // namespace sacn
