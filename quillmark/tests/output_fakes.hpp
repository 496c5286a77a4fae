/*
 * Test doubles and packet builders for the output loop tests. The fake clock, random source,
 * opener and exchange each record what the loop asked of them. The Wire helpers build the exact
 * datagrams the loop should send, so tests compare whole byte sequences. Every recording socket
 * writes into one shared DatagramLog, and take drains it, so a test reads each tick's datagrams in
 * send order.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "artnet/sender.hpp"
#include "quillmark/output_io.hpp"
#include "quillmark/output_loop.hpp"
#include "sacn/packets.hpp"
#include "sacn/sender.hpp"
#include "udp/endpoint.hpp"
#include "udp/testing/recording_udp_socket.hpp"

namespace quillmark::testing {

using namespace std::chrono_literals;

// A fixed hour past MonotonicTime's zero, so tests set the clock to kStart plus an offset.
inline const MonotonicTime kStart{std::chrono::hours(1)};

class FakeClock final : public OutputClock {
  public:
    MonotonicTime time = kStart;
    std::vector<MonotonicTime> sleeps;

    MonotonicTime now() override { return time; }
    // Sleeping jumps time to the deadline and records it, so pacing tests read the chosen
    // deadlines and no real time passes.
    void sleep_until(MonotonicTime deadline) override {
        sleeps.push_back(deadline);
        time = deadline;
    }
};

// Every byte 0xFF, so the CID shows exactly which bits the version and variant set.
class FixedRandom final : public RandomSource {
  public:
    bool works = true;
    // Fills the span even when works is false and only then reports failure, letting a test make
    // CID creation fail.
    bool fill(std::span<std::uint8_t> bytes) override {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
        return works;
    }
};

// FixedRandom's 0xFF bytes with the two bits-bearing bytes the existing comment refers to. Every
// expected packet below is built with this CID.
inline const sacn::Cid kExpectedCid{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x4F, 0xFF,
                                    0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Hands out senders on recording sockets that share one log, so the order across both
// senders shows. Opens can be made to fail.
class FakeOpener final : public SenderOpener {
  public:
    // Every socket this opener hands out shares this log, so the log holds both senders' datagrams
    // interleaved as sent. Its fail_with and failures settings affect both senders.
    std::shared_ptr<udp::testing::DatagramLog> log = std::make_shared<udp::testing::DatagramLog>();
    std::optional<std::string> sacn_failure;
    std::optional<std::string> artnet_failure;
    std::vector<std::string> opens;  // "sACN" or "Art-Net", in order

    // The open is recorded before the failure check, so opens also counts failed tries, which the
    // retry tests count on.
    base::Result<sacn::SacnSender> open_sacn(sacn::SacnConfig config) override {
        opens.push_back("sACN");
        if (sacn_failure) {
            return base::Error{*sacn_failure};
        }
        return sacn::SacnSender(std::move(config),
                                std::make_unique<udp::testing::RecordingUdpSocket>(log));
    }
    base::Result<artnet::ArtnetSender> open_artnet(std::optional<udp::Ipv4Address> artnet_to,
                                                   bool artnet_from_one) override {
        opens.push_back("Art-Net");
        if (artnet_failure) {
            return base::make_error(*artnet_failure);
        }
        return artnet::ArtnetSender(std::make_unique<udp::testing::RecordingUdpSocket>(log),
                                    artnet_to, artnet_from_one);
    }
};

// Serves scripted ticks and keeps the status as the real exchange would.
class FakeExchange final : public OutputExchange {
  public:
    OutputSettings starting;
    RenderedTick next;
    OutputStatus status;
    std::vector<double> intervals;
    int publishes = 0;

    OutputSettings starting_settings() override { return starting; }
    // Records each interval the loop passes and returns the same scripted tick until a test
    // changes next.
    RenderedTick render_tick(double seconds_since_last) override {
        intervals.push_back(seconds_since_last);
        return next;
    }
    void publish_tick(PublishedTick tick) override {
        ++publishes;
        // Uses the program's own status update, so status reads as it would outside tests.
        apply_published_tick(status, std::move(tick));
    }
};

struct Wire {
    udp::Endpoint to;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Wire&) const = default;
};

// gtest finds this through argument-dependent lookup, so a mismatch prints address, port and
// length instead of raw bytes.
inline void PrintTo(const Wire& wire, std::ostream* out) {
    const auto& a = wire.to.address.octets;
    *out << int(a[0]) << '.' << int(a[1]) << '.' << int(a[2]) << '.' << int(a[3]) << ':'
         << wire.to.port << " (" << wire.bytes.size() << " bytes)";
}

inline UniverseBytes filled(std::uint8_t level) {
    UniverseBytes bytes;
    bytes.fill(level);
    return bytes;
}

inline Frame frame_of(std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> universes) {
    Frame frame;
    for (auto [universe, level] : universes) {
        frame.universes[universe] = filled(level);
    }
    return frame;
}

// The sACN data packet the loop should send: expected CID, source name Quillmark, terminated flag
// off. It goes to the universe's multicast address on port 5568.
inline Wire sacn_data(std::uint16_t universe, std::uint8_t sequence, const UniverseBytes& bytes,
                      std::uint8_t priority = 100) {
    std::array<std::uint8_t, sacn::data_layout::kFullSize> packet{};
    std::size_t length = sacn::build_sacn_data_packet(packet, kExpectedCid, "Quillmark", priority,
                                                      universe, sequence, false, bytes);
    return {{sacn::sacn_universe_address(universe), 5568},
            {packet.begin(), packet.begin() + length}};
}

// The same packet with the terminated flag on and no levels, which is how the loop ends a
// universe's stream.
inline Wire sacn_end(std::uint16_t universe, std::uint8_t sequence, std::uint8_t priority = 100) {
    std::array<std::uint8_t, sacn::data_layout::kFullSize> packet{};
    std::size_t length = sacn::build_sacn_data_packet(packet, kExpectedCid, "Quillmark", priority,
                                                      universe, sequence, true, {});
    return {{sacn::sacn_universe_address(universe), 5568},
            {packet.begin(), packet.begin() + length}};
}

inline Wire discovery(std::vector<std::uint16_t> universes) {
    std::array<std::uint8_t, sacn::discovery_layout::kFullSize> packet{};
    std::size_t length =
        sacn::build_sacn_discovery_packet(packet, kExpectedCid, "Quillmark", 0, 0, universes);
    // Discovery always goes to one fixed multicast address, whatever universes it lists.
    return {{{{239, 255, 250, 214}}, 5568}, {packet.begin(), packet.begin() + length}};
}

inline Wire artdmx(std::uint16_t universe, std::uint8_t sequence, const UniverseBytes& bytes) {
    std::array<std::uint8_t, artnet::artdmx_layout::kFullSize> packet{};
    // Takes a universe numbered from 1 and builds the packet for universe − 1, sent to broadcast
    // on port 6454.
    std::size_t length = artnet::build_artdmx_packet(packet, sequence, universe - 1, bytes);
    return {{{{255, 255, 255, 255}}, 6454}, {packet.begin(), packet.begin() + length}};
}

// The datagrams sent since the last call.
inline std::vector<Wire> take(udp::testing::DatagramLog& log) {
    // Moves the bytes out and clears the log, so the next call sees only later sends.
    std::vector<Wire> wires;
    for (auto& datagram : log.datagrams) {
        wires.push_back({datagram.destination, std::move(datagram.bytes)});
    }
    log.datagrams.clear();
    return wires;
}

}  // namespace quillmark::testing
