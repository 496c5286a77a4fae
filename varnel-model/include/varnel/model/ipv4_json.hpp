#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "varnel/json/codec.hpp"
#include "varnel/model/ipv4.hpp"

namespace varnel::model {

// Strict dotted decimal: four numbers 0-255 without leading zeros, nothing else (no octal, hex
// or short forms), at most 15 characters.
std::optional<Ipv4Address> parse_ipv4(std::string_view text);
std::string format_ipv4(const Ipv4Address& address);

// A dotted IPv4 string; "invalid IPv4 address syntax" for a string that is not one.
struct Ipv4Codec {
    static bool read(json::Reader& reader, Ipv4Address& out);
    static void write(json::Writer& writer, const Ipv4Address& address);
};

}  // namespace varnel::model
