/*
 * Opens the Art-Net socket and sends DMX universes through it as ArtDmx packets. The constructor
 * writes the fixed header into packet_ once. send_artnet_universe patches that one buffer per
 * call, while send_artnet_universes patches a batch per frame. Both paths share sequences_, so
 * single and batched sends of one universe continue a single count. A universe without a
 * port-address is skipped before a sequence is drawn and never advances a counter.
 */
#include "artnet/sender.hpp"

#include <utility>

#include "udp/posix_udp_socket.hpp"

namespace artnet {
namespace {

// A full 512 zeros, so the end packet has full length and every channel goes to zero.
constexpr std::array<std::uint8_t, kMaxChannels> kDarkUniverse{};

}  // namespace

ArtnetSender::ArtnetSender(std::unique_ptr<udp::UdpSocket> socket,
                           std::optional<udp::Ipv4Address> artnet_to, bool from_one)
    : socket_(std::move(socket)),
      destination_{artnet_to.value_or(kArtnetBroadcast), kArtnetPort},
      from_one_(from_one) {
    // Every later send only patches this buffer, so it relies on the header written here.
    prepare_artdmx_packet(packet_);
}

std::uint8_t ArtnetSender::next_sequence(std::uint16_t universe) {
    // operator[] inserts 0 for a universe seen for the first time, so its first sequence is 1.
    // After 255 it wraps to 1, never 0.
    std::uint8_t& last = sequences_[universe];
    last = last == 255 ? 1 : static_cast<std::uint8_t>(last + 1);
    return last;
}

quillmark::base::Result<std::unique_ptr<udp::UdpSocket>> open_artnet_socket() {
    auto socket = udp::open_bound_udp_socket(kArtnetPort);
    if (!socket) {
        // Usually another Art-Net program on this computer holds the port.
        socket = udp::open_bound_udp_socket(0);
        if (!socket) {
            return socket.error();
        }
    }
    if (auto set = socket->set_broadcast(true); !set) {
        return set.error();
    }
    return std::unique_ptr<udp::UdpSocket>(
        std::make_unique<udp::PosixUdpSocket>(std::move(socket).value()));
}

quillmark::base::Result<ArtnetSender> open_artnet_sender(std::optional<udp::Ipv4Address> artnet_to,
                                                         bool artnet_from_one) {
    auto socket = open_artnet_socket();
    if (!socket) {
        return socket.error();
    }
    return ArtnetSender(std::move(socket).value(), artnet_to, artnet_from_one);
}

quillmark::base::Result<void> send_artnet_universe(ArtnetSender& sender, std::uint16_t universe,
                                                   std::span<const std::uint8_t> channels) {
    // Checked before next_sequence so that a skipped universe leaves its counter untouched.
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

quillmark::base::Result<void> send_artnet_universes(ArtnetSender& sender,
                                                    std::span<const dmx::UniverseData> universes) {
    // Given the universe count and the prepared packet_ header that the patches below build on.
    sender.frame_.start(universes.size(), sender.packet_);
    for (std::size_t i = 0; i < universes.size(); ++i) {
        const std::uint16_t universe = universes[i].universe;
        std::optional<std::uint16_t> port_address = artnet_port_address(universe, sender.from_one_);
        // A skipped universe is not added, so only sendable universes become datagrams, and they
        // keep their input order.
        if (!port_address) {
            continue;
        }
        // Sequences are drawn in input order, which is what makes them match calls to
        // send_artnet_universe made one after another.
        std::size_t length =
            patch_artdmx_packet(sender.frame_.packet(i), sender.next_sequence(universe),
                                *port_address, universes[i].channels);
        sender.frame_.add(sender.destination_, i, length);
    }
    // send_all gives back a failure only when one happened, and its error becomes the result.
    if (auto failed = sender.socket_->send_all(sender.frame_.datagrams())) {
        return failed->error;
    }
    return {};
}

quillmark::base::Result<void> end_artnet_universe(ArtnetSender& sender, std::uint16_t universe) {
    // Goes through the ordinary send, so it uses the universe's next sequence and sends nothing
    // when there is no port-address.
    return send_artnet_universe(sender, universe, kDarkUniverse);
}

}  // namespace artnet
