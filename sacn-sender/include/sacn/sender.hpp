#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dmx/universe_data.hpp"
#include "quillmark/base/result.hpp"
#include "sacn/packets.hpp"
#include "udp/endpoint.hpp"
#include "udp/packet_batch.hpp"
#include "udp/udp_socket.hpp"

namespace sacn {

inline constexpr std::uint16_t kSacnPort = 5568;
inline constexpr std::uint16_t kMaxUniverse = 63999;
inline constexpr udp::Ipv4Address kDiscoveryAddress{{239, 255, 250, 214}};

// Frames come as the universes every protocol sender takes.
using dmx::UniverseData;

struct SacnConfig {
    std::string source_name;
    Cid cid{};
    std::uint32_t multicast_ttl = 1;
    std::uint8_t priority = 100;
};

// An open sender. Move-only: it owns its socket, its packet buffer and the sequence counters.
class SacnSender {
  public:
    SacnSender(SacnConfig config, std::unique_ptr<udp::UdpSocket> socket);
    SacnSender(SacnSender&&) noexcept = default;
    SacnSender& operator=(SacnSender&&) noexcept = default;
    SacnSender(const SacnSender&) = delete;
    SacnSender& operator=(const SacnSender&) = delete;

    const SacnConfig& config() const { return config_; }

  private:
    friend quillmark::base::Result<void> send_sacn_universe(SacnSender& sender,
                                                            std::uint16_t universe,
                                                            std::span<const std::uint8_t> channels,
                                                            bool terminated);
    friend quillmark::base::Result<void> send_sacn_universes(
        SacnSender& sender, std::span<const UniverseData> universes);
    friend quillmark::base::Result<void> send_sacn_discovery(
        SacnSender& sender, std::span<const std::uint16_t> universes);

    SacnConfig config_;
    std::unique_ptr<udp::UdpSocket> socket_;
    std::array<std::uint8_t, data_layout::kFullSize> packet_{};
    std::array<std::uint8_t, discovery_layout::kFullSize> discovery_packet_{};
    std::vector<std::uint16_t> discovery_list_;
    std::unordered_map<std::uint16_t, std::uint8_t> sequences_;
    // A whole frame's packets, prepared once and patched per frame, for batched sends.
    udp::PacketBatch<data_layout::kFullSize> frame_;
    // Each batched datagram's place in the frame (refused universes are left out of the batch).
    std::vector<std::size_t> frame_origins_;
};

// A UDP socket for multicast output: any local address and port, the given TTL, loopback on
// so that receivers on this computer hear it. The first failure closes it again.
quillmark::base::Result<std::unique_ptr<udp::UdpSocket>> open_sacn_socket(
    std::uint32_t multicast_ttl);

// open_sacn_socket with the config's TTL, and a sender on it.
quillmark::base::Result<SacnSender> open_sacn_sender(SacnConfig config);

// The multicast group a universe is sent to: 239.255.{high byte}.{low byte}.
udp::Ipv4Address sacn_universe_address(std::uint16_t universe);

// One data packet for the universe with the first 512 channel bytes; `terminated` marks the
// end of the universe's stream. Universes outside 1-63999 are refused and nothing is sent.
quillmark::base::Result<void> send_sacn_universe(SacnSender& sender, std::uint16_t universe,
                                                 std::span<const std::uint8_t> channels,
                                                 bool terminated);

// Every universe of a frame, as send_sacn_universe one after another with `terminated` clear
// (same datagrams, same order, same sequence numbers), handed to the socket in batches. All
// are sent even after a failure; the result is the first failure in universe order.
quillmark::base::Result<void> send_sacn_universes(SacnSender& sender,
                                                  std::span<const UniverseData> universes);

// Ends the universe's stream: three data packets with the terminated mark, so that a receiver
// lets go of the universe at once instead of holding its last levels until it times out, and
// still hears the end when a datagram or two is lost. All three are sent even after a failure;
// the result is the first.
quillmark::base::Result<void> end_sacn_universe(SacnSender& sender, std::uint16_t universe);

// The universe discovery pages for the universes (sorted and without repeats first).
quillmark::base::Result<void> send_sacn_discovery(SacnSender& sender,
                                                  std::span<const std::uint16_t> universes);

}  // namespace sacn
