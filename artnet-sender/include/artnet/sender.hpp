#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "artnet/packets.hpp"
#include "dmx/universe_data.hpp"
#include "quillmark/base/result.hpp"
#include "udp/endpoint.hpp"
#include "udp/packet_batch.hpp"
#include "udp/udp_socket.hpp"

namespace artnet {

inline constexpr std::uint16_t kArtnetPort = 6454;
inline constexpr udp::Ipv4Address kArtnetBroadcast{{255, 255, 255, 255}};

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
    friend quillmark::base::Result<void> send_artnet_universe(
        ArtnetSender& sender, std::uint16_t universe, std::span<const std::uint8_t> channels);
    friend quillmark::base::Result<void> send_artnet_universes(
        ArtnetSender& sender, std::span<const dmx::UniverseData> universes);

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
quillmark::base::Result<std::unique_ptr<udp::UdpSocket>> open_artnet_socket();

// open_artnet_socket and a sender on it.
quillmark::base::Result<ArtnetSender> open_artnet_sender(std::optional<udp::Ipv4Address> artnet_to,
                                                         bool artnet_from_one);

// One ArtDmx packet for the universe with the first 512 channel bytes. A universe without a
// port-address is ok and sends nothing.
quillmark::base::Result<void> send_artnet_universe(ArtnetSender& sender, std::uint16_t universe,
                                                   std::span<const std::uint8_t> channels);

// Every universe of a frame, as send_artnet_universe one after another (same datagrams, same
// order, same sequences), handed to the socket in batches. All are sent even after a failure;
// the result is the first failure.
quillmark::base::Result<void> send_artnet_universes(ArtnetSender& sender,
                                                    std::span<const dmx::UniverseData> universes);

// Ends the universe's stream: one packet of 512 zeros. Art-Net has no end-of-stream mark and
// a node holds the last levels it got, so the universe is left dark.
quillmark::base::Result<void> end_artnet_universe(ArtnetSender& sender, std::uint16_t universe);

}  // namespace artnet
