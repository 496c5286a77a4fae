/*
 * Builds ArtDmx datagrams in a caller-owned 530-byte buffer and maps rig universe numbers to
 * 15-bit Art-Net port-addresses. The work is split in two. prepare_artdmx_packet writes the fixed
 * header once, and patch_artdmx_packet overwrites only the per-send fields and the data, so one
 * buffer can be reused across sends. patch never rewrites the ID, OpCode or version bytes, so
 * prepare must have run on the same buffer first; build_artdmx_packet does both in order.
 */
#include "artnet/packets.hpp"

#include <algorithm>
#include <cstring>

namespace artnet {
namespace {

// Eight bytes including the trailing zero, copied whole by prepare_artdmx_packet.
constexpr std::uint8_t kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
// Written low byte first (0x00 then 0x50), while the Length field is written high byte first.
constexpr std::uint16_t kOpDmx = 0x5000;
constexpr std::uint8_t kProtocolVersion = 14;
// Port-addresses have 15 bits, so 32768 is the first value that cannot be sent.
constexpr std::uint16_t kPortAddressLimit = 0x8000;

}  // namespace

std::optional<std::uint16_t> artnet_port_address(std::uint16_t universe, bool from_one) {
    std::uint16_t port_address = universe;
    if (!from_one) {
        if (universe == 0) {
            return std::nullopt;
        }
        // With from_one false, universe 300 becomes 299, and universe 32769 becomes 32768, which
        // the check below then rejects.
        port_address = static_cast<std::uint16_t>(universe - 1);
    }
    if (port_address >= kPortAddressLimit) {
        return std::nullopt;
    }
    return port_address;
}

void prepare_artdmx_packet(ArtDmxPacket packet) {
    namespace at = artdmx_layout;
    // Zeroing the whole buffer also clears Sequence, SubUni, Net, Length and the data, so a fresh
    // packet patched with no channels is all zeros past the header.
    std::fill(packet.begin(), packet.end(), 0);
    std::memcpy(packet.data() + at::kId, kId, sizeof kId);
    packet[at::kOpCode] = static_cast<std::uint8_t>(kOpDmx & 0xff);
    packet[at::kOpCode + 1] = static_cast<std::uint8_t>(kOpDmx >> 8);
    packet[at::kProtVerHi] = 0;
    packet[at::kProtVerLo] = kProtocolVersion;
    packet[at::kPhysical] = 0;
}

std::size_t patch_artdmx_packet(ArtDmxPacket packet, std::uint8_t sequence,
                                std::uint16_t port_address,
                                std::span<const std::uint8_t> channels) {
    namespace at = artdmx_layout;
    std::size_t count = std::min<std::size_t>(channels.size(), kMaxChannels);
    // Worked values: 3 channels give 4, 511 give 512, 0 give 2, and 600 are cut to 512.
    std::size_t data_length = std::max<std::size_t>(2, count + (count & 1));
    packet[at::kSequence] = sequence;
    packet[at::kSubUni] = static_cast<std::uint8_t>(port_address & 0xff);
    // For 299 (0x012B), SubUni is 0x2B and Net is 0x01; the mask keeps Net to its 7 bits.
    packet[at::kNet] = static_cast<std::uint8_t>((port_address >> 8) & 0x7f);
    packet[at::kLength] = static_cast<std::uint8_t>(data_length >> 8);
    packet[at::kLength + 1] = static_cast<std::uint8_t>(data_length);
    if (count > 0) {
        std::memcpy(packet.data() + at::kData, channels.data(), count);
    }
    // Zeroes the pad byte or bytes between the channels and data_length, because a reused buffer
    // still holds an earlier send's data there. Bytes past data_length are left alone since they
    // are not sent.
    std::fill(packet.begin() + static_cast<std::ptrdiff_t>(at::kData + count),
              packet.begin() + static_cast<std::ptrdiff_t>(at::kData + data_length), 0);
    return at::kData + data_length;
}

std::size_t build_artdmx_packet(ArtDmxPacket packet, std::uint8_t sequence,
                                std::uint16_t port_address,
                                std::span<const std::uint8_t> channels) {
    prepare_artdmx_packet(packet);
    return patch_artdmx_packet(packet, sequence, port_address, channels);
}

}  // namespace artnet
