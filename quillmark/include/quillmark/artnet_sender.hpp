#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "quillmark/base/result.hpp"
#include "udp/endpoint.hpp"
#include "udp/packet_batch.hpp"
#include "udp/udp_socket.hpp"
#include "udp/universe_data.hpp"
#include "varnel/model/universe_limits.hpp"

namespace quillmark {

inline constexpr std::uint16_t kArtnetPort = 6454;
inline constexpr udp::Ipv4Address kArtnetBroadcast{{255, 255, 255, 255}};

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
inline constexpr std::size_t kFullSize = kData + varnel::model::channels_per_universe;  // 530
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

// An open Art-Net sender. Move-only: it owns its socket, its packet buffer and the sequences.
class ArtnetSender {
  public:
    // Packets go to artnet_to, or broadcast when there is none, always on the Art-Net port.
    ArtnetSender(std::unique_ptr<udp::UdpSocket> socket, std::optional<udp::Ipv4Address> artnet_to,
                 bool from_one);
    ArtnetSender(ArtnetSender&&) noexcept = default;
    ArtnetSender& operator=(ArtnetSender&&) noexcept = default;
    ArtnetSender(const ArtnetSender&) = delete;
    ArtnetSender& operator=(const ArtnetSender&) = delete;

    const udp::Endpoint& destination() const { return destination_; }
    bool from_one() const { return from_one_; }

  private:
    friend base::Result<void> send_artnet_universe(ArtnetSender& sender, std::uint16_t universe,
                                                   std::span<const std::uint8_t> channels);
    friend base::Result<void> send_artnet_universes(ArtnetSender& sender,
                                                    std::span<const udp::UniverseData> universes);

    // The next Sequence of a universe: 1 to 255, then 1 again (0 would turn sequencing off).
    std::uint8_t next_sequence(std::uint16_t universe);

    std::unique_ptr<udp::UdpSocket> socket_;
    udp::Endpoint destination_;
    bool from_one_;
    // Keyed by the rig's universe number, not the port-address.
    std::unordered_map<std::uint16_t, std::uint8_t> sequences_;
    std::array<std::uint8_t, artdmx_layout::kFullSize> packet_{};
    // A whole frame's packets, prepared once and patched per frame, for batched sends.
    udp::PacketBatch<artdmx_layout::kFullSize> frame_;
};

// A UDP socket on the Art-Net port (or, when that port is taken, one the system picks) with
// broadcast allowed.
base::Result<std::unique_ptr<udp::UdpSocket>> open_artnet_socket();

// open_artnet_socket and a sender on it.
base::Result<ArtnetSender> open_artnet_sender(std::optional<udp::Ipv4Address> artnet_to,
                                              bool artnet_from_one);

// One ArtDmx packet for the universe with the first 512 channel bytes. A universe without a
// port-address is ok and sends nothing.
base::Result<void> send_artnet_universe(ArtnetSender& sender, std::uint16_t universe,
                                        std::span<const std::uint8_t> channels);

// Every universe of a frame, as send_artnet_universe one after another (same datagrams, same
// order, same sequences), handed to the socket in batches. All are sent even after a failure;
// the result is the first failure.
base::Result<void> send_artnet_universes(ArtnetSender& sender,
                                         std::span<const udp::UniverseData> universes);

}  // namespace quillmark
