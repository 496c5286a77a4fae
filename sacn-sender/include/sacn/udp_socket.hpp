#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sacn/result.hpp"

namespace sacn {

struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
    bool operator==(const Ipv4Address&) const = default;
};

struct Endpoint {
    Ipv4Address address;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// Where senders put their datagrams. The real one is PosixUdpSocket; tests record instead.
class UdpSocket {
  public:
    virtual ~UdpSocket() = default;
    // Sends one datagram; the error is the system's.
    virtual Result<void> send_to(const Endpoint& destination,
                                 std::span<const std::uint8_t> datagram) = 0;
};

}  // namespace sacn
