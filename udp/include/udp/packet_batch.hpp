#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "udp/endpoint.hpp"
#include "udp/udp_socket.hpp"

namespace udp {

// One send's datagrams for a sender: a packet per slot, each begun as a copy of the sender's
// prepared packet and patched in place. Kept between sends for its capacity, so a send
// allocates only when it is the largest yet.
template <std::size_t PacketSize>
class PacketBatch {
  public:
    using Packet = std::array<std::uint8_t, PacketSize>;

    // Starts a batch of at most `count` packets and forgets the last one's datagrams.
    void start(std::size_t count, const Packet& prepared) {
        if (packets_.size() < count) {
            packets_.resize(count, prepared);
        }
        datagrams_.clear();
    }

    Packet& packet(std::size_t slot) { return packets_[slot]; }

    // Queues the first `length` bytes of a slot's packet, after those queued before.
    void add(const Endpoint& destination, std::size_t slot, std::size_t length) {
        datagrams_.push_back({destination, std::span(packets_[slot].data(), length)});
    }

    std::span<const OutgoingDatagram> datagrams() const { return datagrams_; }

  private:
    std::vector<Packet> packets_;
    std::vector<OutgoingDatagram> datagrams_;
};

}  // namespace udp
