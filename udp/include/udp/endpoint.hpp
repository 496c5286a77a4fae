/*
 * An IPv4 destination as four address octets and a port, compared member by member.
 */
#pragma once

#include <array>
#include <cstdint>

namespace udp {

struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
    bool operator==(const Ipv4Address&) const = default;
};

struct Endpoint {
    Ipv4Address address;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

}  // namespace udp
