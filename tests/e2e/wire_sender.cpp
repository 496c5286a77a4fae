// Sends a fixed set of sACN or Art-Net datagrams for the wire tests to capture and decode.
// Multicast and broadcast leave the machine anywhere but in a private namespace holding only
// lo, so it refuses to send anywhere else.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "artnet/sender.hpp"
#include "dmx/universe_data.hpp"
#include "sacn/sender.hpp"
#include "udp/endpoint.hpp"
#include "udp/testing/only_loopback.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename R>
bool check(const R& result, const char* what) {
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", what, result.message().c_str());
        return false;
    }
    return true;
}

Bytes pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    }
    return bytes;
}

// Discovery of [300, 1, 2, 63999, 2]; two frames of universes 1, 2 (10 channels), 300 and
// 63999; the end of universe 2's stream; discovery of universes 1-513 (two pages).
bool send_sacn() {
    sacn::SacnConfig config{"Quillmark wire test",
                            {0x51, 0x4d, 0x00, 0x01, 0x02, 0x03, 0x44, 0x05, 0x86, 0x07, 0x08, 0x09,
                             0x0a, 0x0b, 0x0c, 0x0d},
                            1,
                            150};
    auto sender = sacn::open_sacn_sender(config);
    if (!check(sender, "open")) {
        return false;
    }
    const std::uint16_t announced[] = {300, 1, 2, 63999, 2};
    if (!check(sacn::send_sacn_discovery(*sender, announced), "discovery")) {
        return false;
    }
    const Bytes one = pattern(512, 0), two = pattern(10, 1), three = Bytes(512, 0x80),
                four = pattern(512, 0xff);
    const dmx::UniverseData frame[] = {{1, one}, {2, two}, {300, three}, {63999, four}};
    for (int i = 0; i < 2; ++i) {
        if (!check(sacn::send_sacn_universes(*sender, frame), "frame")) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!check(sacn::send_sacn_universe(*sender, 2, {}, true), "stream end")) {
            return false;
        }
    }
    std::vector<std::uint16_t> many;
    for (std::uint16_t u = 513; u >= 1; --u) {
        many.push_back(u);
    }
    return check(sacn::send_sacn_discovery(*sender, many), "discovery pages");
}

// Broadcast, counting from zero: two frames of universes 1, 300 (511 channels), 32768
// (1 channel), 32769 (not sent) and 5 (no channels). Then to 127.0.0.1, counting from one:
// universes 0 and 1.
bool send_artnet() {
    auto broadcast = artnet::open_artnet_sender(std::nullopt, false);
    if (!check(broadcast, "open broadcast")) {
        return false;
    }
    const Bytes full = pattern(512, 3), odd = pattern(511, 4), single = {0x99}, none;
    const dmx::UniverseData frame[] = {
        {1, full}, {300, odd}, {32768, single}, {32769, full}, {5, none}};
    for (int i = 0; i < 2; ++i) {
        if (!check(artnet::send_artnet_universes(*broadcast, frame), "frame")) {
            return false;
        }
    }
    auto node = artnet::open_artnet_sender(udp::Ipv4Address{{127, 0, 0, 1}}, true);
    if (!check(node, "open unicast")) {
        return false;
    }
    return check(artnet::send_artnet_universe(*node, 0, full), "universe 0") &&
           check(artnet::send_artnet_universe(*node, 1, full), "universe 1");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "sacn" && mode != "artnet") {
        std::fprintf(stderr, "usage: wire_sender sacn|artnet\n");
        return 2;
    }
    if (!only_loopback_here()) {
        std::fprintf(stderr, "wire_sender: refusing to send outside a namespace holding only lo\n");
        return 3;
    }
    return (mode == "sacn" ? send_sacn() : send_artnet()) ? 0 : 1;
}
