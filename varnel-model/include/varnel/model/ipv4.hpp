#pragma once

#include <array>
#include <compare>
#include <cstdint>

namespace varnel::model {

// An IPv4 address as its four octets, first octet most significant, so the defaulted ordering
// sorts 10.0.0.2 before 10.0.0.10 before 192.168.0.1.
struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
    auto operator<=>(const Ipv4Address&) const = default;
};

}  // namespace varnel::model
