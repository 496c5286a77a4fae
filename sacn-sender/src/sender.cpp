/*
 * Sends sACN data and discovery datagrams over a UdpSocket owned by a SacnSender. The constructor
 * prepares the sender's data buffer once from the config; send_sacn_universe then patches
 * universe, sequence and channels into it and sends the used prefix to the universe's multicast
 * group. send_sacn_universes does the same for a whole frame through a PacketBatch and one
 * send_all call, mapping a batch failure back to its frame position. Sequence numbers live in a
 * per-universe map and advance on every accepted packet, whether or not the send succeeds.
 */
#include "sacn/sender.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "udp/posix_udp_socket.hpp"

namespace sacn {
namespace {

using udp::Endpoint;
using udp::Ipv4Address;

// The page number is one byte, so at most 256 pages go out; universes beyond 256 full pages are
// left out.
constexpr std::size_t kMaxDiscoveryPages = 256;

quillmark::base::Error refused(std::uint16_t universe) {
    return quillmark::base::Error{"universe " + std::to_string(universe) + " is outside 1–63999"};
}

}  // namespace

SacnSender::SacnSender(SacnConfig config, std::unique_ptr<udp::UdpSocket> socket)
    : config_(std::move(config)), socket_(std::move(socket)) {
    prepare_sacn_data_packet(packet_, config_.cid, config_.source_name, config_.priority);
    discovery_list_.reserve(kMaxDiscoveryUniverses);
}

quillmark::base::Result<std::unique_ptr<udp::UdpSocket>> open_sacn_socket(std::uint32_t ttl) {
    // Port 0 lets the system pick the local port; each failed step returns its error at once.
    auto socket = udp::open_bound_udp_socket(0);
    if (!socket) {
        return socket.error();
    }
    if (auto set = socket->set_multicast_ttl(ttl); !set) {
        return set.error();
    }
    if (auto set = socket->set_multicast_loopback(true); !set) {
        return set.error();
    }
    return std::unique_ptr<udp::UdpSocket>(
        std::make_unique<udp::PosixUdpSocket>(std::move(socket).value()));
}

quillmark::base::Result<SacnSender> open_sacn_sender(SacnConfig config) {
    auto socket = open_sacn_socket(config.multicast_ttl);
    if (!socket) {
        return socket.error();
    }
    return SacnSender(std::move(config), std::move(socket).value());
}

Ipv4Address sacn_universe_address(std::uint16_t universe) {
    return Ipv4Address{
        {239, 255, static_cast<std::uint8_t>(universe >> 8), static_cast<std::uint8_t>(universe)}};
}

quillmark::base::Result<void> send_sacn_universe(SacnSender& sender, std::uint16_t universe,
                                                 std::span<const std::uint8_t> channels,
                                                 bool terminated) {
    if (universe < 1 || universe > kMaxUniverse) {
        return refused(universe);
    }
    // operator[] starts an unseen universe at 0; the post-increment sends the current value and
    // wraps 255 to 0. The number is used up even when send_to fails.
    std::uint8_t& counter = sender.sequences_[universe];
    std::uint8_t sequence = counter++;
    std::size_t length =
        patch_sacn_data_packet(sender.packet_, universe, sequence, terminated, channels);
    return sender.socket_->send_to(Endpoint{sacn_universe_address(universe), kSacnPort},
                                   std::span(sender.packet_.data(), length));
}

quillmark::base::Result<void> send_sacn_universes(SacnSender& sender,
                                                  std::span<const UniverseData> universes) {
    sender.frame_.start(universes.size(), sender.packet_);
    sender.frame_origins_.clear();
    // Frame index and error of the earliest failure so far, whether a refusal or a socket failure.
    std::optional<std::pair<std::size_t, quillmark::base::Error>> first;
    for (std::size_t i = 0; i < universes.size(); ++i) {
        const std::uint16_t universe = universes[i].universe;
        if (universe < 1 || universe > kMaxUniverse) {
            if (!first) {
                first.emplace(i, refused(universe));
            }
            continue;
        }
        // Same map as send_sacn_universe, so single and batched sends share one sequence per
        // universe.
        std::uint8_t sequence = sender.sequences_[universe]++;
        std::size_t length = patch_sacn_data_packet(sender.frame_.packet(i), universe, sequence,
                                                    false, universes[i].channels);
        sender.frame_.add(Endpoint{sacn_universe_address(universe), kSacnPort}, i, length);
        // Refused universes are skipped, so the k-th datagram need not be universe k; this records
        // its frame index so a socket failure reported by datagram index maps back to frame order.
        sender.frame_origins_.push_back(i);
    }
    if (auto failed = sender.socket_->send_all(sender.frame_.datagrams())) {
        std::size_t origin = sender.frame_origins_[failed->index];
        // A refusal earlier in the frame wins over a later socket failure; for frame [1, 0, 300]
        // with universe 300's send failing, the result is still universe 0's refusal.
        if (!first || origin < first->first) {
            first.emplace(origin, failed->error);
        }
    }
    if (first) {
        return first->second;
    }
    return {};
}

quillmark::base::Result<void> end_sacn_universe(SacnSender& sender, std::uint16_t universe) {
    quillmark::base::Result<void> first;
    // first stays a success until the first failed send replaces it, so later failures never
    // overwrite it and all three packets are still attempted.
    for (int packet = 0; packet < 3; ++packet) {
        if (auto sent = send_sacn_universe(sender, universe, {}, true); !sent && first) {
            first = std::move(sent);
        }
    }
    return first;
}

quillmark::base::Result<void> send_sacn_discovery(SacnSender& sender,
                                                  std::span<const std::uint16_t> universes) {
    std::vector<std::uint16_t>& list = sender.discovery_list_;
    // Sorted without repeats, each page is a contiguous ascending slice of the list.
    list.assign(universes.begin(), universes.end());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());

    // Ceiling division with a floor of one: an empty list still sends one page with no universes,
    // and 513 universes give two pages of up to 512.
    std::size_t pages = std::max<std::size_t>(
        1, (list.size() + kMaxDiscoveryUniverses - 1) / kMaxDiscoveryUniverses);
    pages = std::min(pages, kMaxDiscoveryPages);
    auto last_page = static_cast<std::uint8_t>(pages - 1);
    for (std::size_t page = 0; page < pages; ++page) {
        std::size_t first = page * kMaxDiscoveryUniverses;
        std::size_t count = std::min(kMaxDiscoveryUniverses, list.size() - first);
        std::size_t length = build_sacn_discovery_packet(
            sender.discovery_packet_, sender.config_.cid, sender.config_.source_name,
            static_cast<std::uint8_t>(page), last_page, std::span(list.data() + first, count));
        auto sent = sender.socket_->send_to(Endpoint{kDiscoveryAddress, kSacnPort},
                                            std::span(sender.discovery_packet_.data(), length));
        // Unlike the data sends, a failure stops here and later pages are not sent.
        if (!sent) {
            return sent;
        }
    }
    return {};
}

}  // namespace sacn
