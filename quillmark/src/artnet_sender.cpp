/*
 * Builds Art-Net ArtDmx datagrams and sends them over UDP. A packet's fixed header is written once
 * by prepare_artdmx_packet, and each send then patches only the sequence, port address, length and
 * channel data into it. The sender holds the bound socket, one destination and a sequence counter
 * per universe. send_artnet_universe sends one packet. send_artnet_universes patches one packet
 * per universe into its frame buffer and hands them all to a single send_all.
 */
#include "quillmark/artnet_sender.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "udp/posix_udp_socket.hpp"

namespace quillmark {
namespace {

using base::Result;

constexpr std::uint8_t kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr std::uint16_t kOpDmx = 0x5000;
constexpr std::uint8_t kProtocolVersion = 14;
constexpr std::uint16_t kPortAddressLimit = 0x8000;

}  // namespace

// Counting from zero, universe 1 becomes port address 0 and universe 0 has none. Any result of
// 0x8000 or more is refused because it will not fit the 15-bit field. For example, universe 0x8001
// with from_one false gives 0x8000 and is refused.
std::optional<std::uint16_t> artnet_port_address(std::uint16_t universe, bool from_one) {
    std::uint16_t port_address = universe;
    if (!from_one) {
        if (universe == 0) {
            return std::nullopt;
        }
        port_address = static_cast<std::uint16_t>(universe - 1);
    }
    if (port_address >= kPortAddressLimit) {
        return std::nullopt;
    }
    return port_address;
}

// Zeroes the whole buffer, so every field that patch_artdmx_packet does not write stays 0.
void prepare_artdmx_packet(ArtDmxPacket packet) {
    namespace at = artdmx_layout;
    std::fill(packet.begin(), packet.end(), 0);
    std::memcpy(packet.data() + at::kId, kId, sizeof kId);
    // The opcode goes in low byte first.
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
    std::size_t count =
        std::min<std::size_t>(channels.size(), varnel::model::channels_per_universe);
    // The data length is rounded up to an even number and is at least 2. For example, 3 channels
    // give 4, 0 give 2 and 512 stay 512.
    std::size_t data_length = std::max<std::size_t>(2, count + (count & 1));
    packet[at::kSequence] = sequence;
    packet[at::kSubUni] = static_cast<std::uint8_t>(port_address & 0xff);
    // The low byte goes to SubUni and bits 8 to 14 go to Net.
    packet[at::kNet] = static_cast<std::uint8_t>((port_address >> 8) & 0x7f);
    // The length goes in high byte first.
    packet[at::kLength] = static_cast<std::uint8_t>(data_length >> 8);
    packet[at::kLength + 1] = static_cast<std::uint8_t>(data_length);
    if (count > 0) {
        std::memcpy(packet.data() + at::kData, channels.data(), count);
    }
    // Clears the padding bytes between count and data_length, which a reused buffer may still hold
    // from a longer send.
    std::fill(packet.begin() + static_cast<std::ptrdiff_t>(at::kData + count),
              packet.begin() + static_cast<std::ptrdiff_t>(at::kData + data_length), 0);
    // The datagram's size: the header plus the padded data.
    return at::kData + data_length;
}

std::size_t build_artdmx_packet(ArtDmxPacket packet, std::uint8_t sequence,
                                std::uint16_t port_address,
                                std::span<const std::uint8_t> channels) {
    prepare_artdmx_packet(packet);
    return patch_artdmx_packet(packet, sequence, port_address, channels);
}

ArtnetSender::ArtnetSender(std::unique_ptr<udp::UdpSocket> socket,
                           std::optional<udp::Ipv4Address> artnet_to, bool from_one)
    : socket_(std::move(socket)),
      destination_{artnet_to.value_or(kArtnetBroadcast), kArtnetPort},
      from_one_(from_one) {
    prepare_artdmx_packet(packet_);
}

std::uint8_t ArtnetSender::next_sequence(std::uint16_t universe) {
    // A universe's first call finds 0 in the map and returns 1. After 255 it wraps to 1, so 0 is
    // never sent.
    std::uint8_t& last = sequences_[universe];
    last = last == 255 ? 1 : static_cast<std::uint8_t>(last + 1);
    return last;
}

Result<std::unique_ptr<udp::UdpSocket>> open_artnet_socket() {
    auto socket = udp::open_bound_udp_socket(kArtnetPort);
    if (!socket) {
        // Usually another Art-Net program on this computer holds the port.
        socket = udp::open_bound_udp_socket(0);
        if (!socket) {
            return socket.error();
        }
    }
    // Broadcast must be enabled because the destination defaults to the broadcast address.
    if (auto set = socket->set_broadcast(true); !set) {
        return set.error();
    }
    return std::unique_ptr<udp::UdpSocket>(
        std::make_unique<udp::PosixUdpSocket>(std::move(socket).value()));
}

Result<ArtnetSender> open_artnet_sender(std::optional<udp::Ipv4Address> artnet_to,
                                        bool artnet_from_one) {
    auto socket = open_artnet_socket();
    if (!socket) {
        return socket.error();
    }
    return ArtnetSender(std::move(socket).value(), artnet_to, artnet_from_one);
}

Result<void> send_artnet_universe(ArtnetSender& sender, std::uint16_t universe,
                                  std::span<const std::uint8_t> channels) {
    // A universe with no port address is skipped and still reported as success.
    std::optional<std::uint16_t> port_address = artnet_port_address(universe, sender.from_one_);
    if (!port_address) {
        return {};
    }
    std::size_t length = patch_artdmx_packet(sender.packet_, sender.next_sequence(universe),
                                             *port_address, channels);
    auto sent =
        sender.socket_->send_to(sender.destination_, std::span(sender.packet_.data(), length));
    if (!sent) {
        return sent.error();
    }
    return {};
}

Result<void> send_artnet_universes(ArtnetSender& sender,
                                   std::span<const udp::UniverseData> universes) {
    // Entries of skipped universes are never added, so only patched packets go out.
    sender.frame_.start(universes.size(), sender.packet_);
    for (std::size_t i = 0; i < universes.size(); ++i) {
        const std::uint16_t universe = universes[i].universe;
        std::optional<std::uint16_t> port_address = artnet_port_address(universe, sender.from_one_);
        if (!port_address) {
            continue;
        }
        std::size_t length =
            patch_artdmx_packet(sender.frame_.packet(i), sender.next_sequence(universe),
                                *port_address, universes[i].channels);
        sender.frame_.add(sender.destination_, i, length);
    }
    // send_all gives a value only on failure, and that error is returned.
    if (auto failed = sender.socket_->send_all(sender.frame_.datagrams())) {
        return failed->error;
    }
    return {};
}

}  // namespace quillmark
