/*
 * Tests the ArtDmx layout, the port-address mapping, sequence counting, destinations, error
 * passing, ending a universe and batched sends. Most tests go through a RecordingUdpSocket whose
 * shared DatagramLog records each datagram sent and can be told to fail. The last test uses real
 * sockets on loopback to check the fallback to a system-chosen port.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "artnet/sender.hpp"
#include "quillmark/base/os_error.hpp"
#include "udp/testing/recording_udp_socket.hpp"

namespace artnet {
namespace {

namespace base = quillmark::base;

using Bytes = std::vector<std::uint8_t>;
namespace at = artdmx_layout;

// The log is shared so the test can still read it after the socket has moved into the sender. log
// is declared before sender, so it is initialized in time for the constructor that uses it.
struct Recorded {
    std::shared_ptr<udp::testing::DatagramLog> log = std::make_shared<udp::testing::DatagramLog>();
    ArtnetSender sender;

    explicit Recorded(bool from_one, std::optional<udp::Ipv4Address> to = std::nullopt)
        : sender(std::make_unique<udp::testing::RecordingUdpSocket>(log), to, from_one) {}

    // at() throws when the datagram is missing, so a short log fails the test rather than reading
    // past the end.
    const Bytes& packet(std::size_t i) const { return log->datagrams.at(i).bytes; }
};

TEST(ArtnetPortAddress, FollowsTheNumberingAndSkipsWhatHasNone) {
    struct Case {
        bool from_one;
        std::uint16_t universe;
        std::optional<std::uint16_t> port_address;
        std::uint8_t sub_uni, net;
    };
    // Traced examples: with from_one false, universe 300 becomes 299 (0x012B), which gives SubUni
    // 0x2B and Net 0x01. Universe 32768 becomes 32767, the largest port-address, which gives
    // SubUni 0xFF and Net 0x7F. Universes 32769 and 63999 overflow 15 bits. With from_one true,
    // universe 0 is sent as 0 and 32768 is out of range.
    const Case cases[] = {
        {false, 1, 0, 0x00, 0x00},          {false, 300, 299, 0x2B, 0x01},
        {false, 32768, 32767, 0xFF, 0x7F},  {false, 0, std::nullopt, 0, 0},
        {false, 32769, std::nullopt, 0, 0}, {false, 63999, std::nullopt, 0, 0},
        {true, 1, 1, 0x01, 0x00},           {true, 0, 0, 0x00, 0x00},
        {true, 32767, 32767, 0xFF, 0x7F},   {true, 32768, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from_one << " " << c.universe);
        EXPECT_EQ(artnet_port_address(c.universe, c.from_one), c.port_address);
        Recorded recorded(c.from_one);
        // A universe with no port-address still returns success; the check below requires that it
        // logs nothing.
        ASSERT_TRUE(send_artnet_universe(recorded.sender, c.universe, Bytes(512)));
        if (!c.port_address) {
            EXPECT_TRUE(recorded.log->datagrams.empty());
            continue;
        }
        ASSERT_EQ(recorded.log->datagrams.size(), 1u);
        EXPECT_EQ(recorded.packet(0)[at::kSubUni], c.sub_uni);
        EXPECT_EQ(recorded.packet(0)[at::kNet], c.net);
    }
}

TEST(ArtDmxPacket, MatchesTheLayoutByteForByte) {
    std::array<std::uint8_t, at::kFullSize> packet{};
    const Bytes channels = {0x10, 0x20, 0x30};
    std::size_t length = build_artdmx_packet(packet, 9, 299, channels);
    // OpCode low byte first (0x00, 0x50), version 0 and 14, sequence 9, physical 0, 299 split as
    // 0x2B/0x01, and Length 4 high byte first. Then come the three channels and one zero pad byte.
    const Bytes expected = {'A', 'r', 't', '-',  'N',  'e',  't',  0,    0x00, 0x50, 0,
                            14,  9,   0,   0x2B, 0x01, 0x00, 0x04, 0x10, 0x20, 0x30, 0x00};
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length)),
              expected);
}

TEST(ArtDmxPacket, DataLengthIsEvenAndAtLeastTwo) {
    struct Case {
        std::size_t channels;
        std::size_t data_length;
    };
    Recorded recorded(false);
    // A full universe first, so stale bytes in the reused buffer would show in the padding.
    ASSERT_TRUE(send_artnet_universe(recorded.sender, 1, Bytes(512, 0xff)));
    for (Case c : {Case{512, 512}, Case{600, 512}, Case{511, 512}, Case{1, 2}, Case{0, 2}}) {
        SCOPED_TRACE(c.channels);
        // Refilling the buffer with 0xff before each case proves the padding is zeroed on every
        // send, not left over from an earlier case.
        ASSERT_TRUE(send_artnet_universe(recorded.sender, 1, Bytes(512, 0xff)));
        ASSERT_TRUE(send_artnet_universe(recorded.sender, 1, Bytes(c.channels, 0x77)));
        const Bytes& packet = recorded.log->datagrams.back().bytes;
        ASSERT_EQ(packet.size(), 18 + c.data_length);
        EXPECT_EQ((packet[at::kLength] << 8) | packet[at::kLength + 1], c.data_length);
        std::size_t n = std::min<std::size_t>(c.channels, 512);
        for (std::size_t i = 0; i < c.data_length; ++i) {
            EXPECT_EQ(packet[at::kData + i], i < n ? 0x77 : 0x00) << i;
        }
    }
}

TEST(ArtnetSender, SequenceRunsOneTo255PerUniverse) {
    Recorded recorded(false);
    // 256 sends to universe 5 run its sequence from 1 to 255 and then wrap to 1. Universe 0 is
    // skipped and universe 6 is sent once, which shows the counters are kept per universe.
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(send_artnet_universe(recorded.sender, 5, Bytes(512)));
        if (i == 0) {
            ASSERT_TRUE(send_artnet_universe(recorded.sender, 0, Bytes(512)));  // skipped
            ASSERT_TRUE(send_artnet_universe(recorded.sender, 6, Bytes(512)));
        }
    }
    std::vector<int> five, six;
    for (const auto& datagram : recorded.log->datagrams) {
        (datagram.bytes[at::kSubUni] == 4 ? five : six).push_back(datagram.bytes[at::kSequence]);
    }
    ASSERT_EQ(five.size(), 256u);
    EXPECT_EQ(five[0], 1);
    EXPECT_EQ(five[254], 255);
    EXPECT_EQ(five[255], 1);
    EXPECT_EQ(six, std::vector<int>{1});
}

TEST(ArtnetSender, SendsToBroadcastOrTheOneNode) {
    struct Case {
        std::optional<udp::Ipv4Address> to;
        udp::Endpoint destination;
    };
    const Case cases[] = {
        {std::nullopt, {{{255, 255, 255, 255}}, 6454}},
        {udp::Ipv4Address{{10, 0, 0, 50}}, {{{10, 0, 0, 50}}, 6454}},
    };
    for (const Case& c : cases) {
        Recorded recorded(false, c.to);
        ASSERT_TRUE(send_artnet_universe(recorded.sender, 1, Bytes(512)));
        EXPECT_EQ(recorded.log->datagrams.at(0).destination, c.destination);
    }
}

TEST(ArtnetSender, PassesTheSocketErrorOn) {
    Recorded recorded(false);
    // Setting fail_with on the log makes the recording socket's sends fail with that os error.
    recorded.log->fail_with = base::os_error(EPERM);
    auto sent = send_artnet_universe(recorded.sender, 1, Bytes(512));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.message(), "Operation not permitted (os error 1)");
}

TEST(ArtnetSender, EndingAUniverseSendsItDarkOnce) {
    // Both senders get the same history, so their sequences match. The end packet must then equal
    // an explicit send of 512 zeros byte for byte.
    Recorded ended(false), dark(false);
    ASSERT_TRUE(send_artnet_universe(ended.sender, 3, Bytes(512, 0xff)));
    ASSERT_TRUE(send_artnet_universe(dark.sender, 3, Bytes(512, 0xff)));
    ASSERT_TRUE(end_artnet_universe(ended.sender, 3));
    ASSERT_TRUE(send_artnet_universe(dark.sender, 3, Bytes(512, 0)));
    ASSERT_EQ(ended.log->datagrams.size(), 2u);
    EXPECT_EQ(ended.packet(1), dark.packet(1));
    EXPECT_EQ(ended.packet(1).size(), 530u);

    ASSERT_TRUE(end_artnet_universe(ended.sender, 0));  // no port-address: nothing to end
    EXPECT_EQ(ended.log->datagrams.size(), 2u);
    ended.log->fail_with = base::os_error(EPERM);
    EXPECT_EQ(end_artnet_universe(ended.sender, 3).message(),
              "Operation not permitted (os error 1)");
}

TEST(SendArtnetUniverses, MatchesOneSendPerUniverse) {
    Recorded single(false), frame(false);
    const Bytes full(512, 9), odd(5, 7);
    // Universe 0 has no port-address and 40000 maps to 39999, which is past 15 bits. Each round
    // therefore sends two datagrams, and two rounds check that sequences and the odd 5-channel
    // padding keep matching.
    const dmx::UniverseData universes[] = {{1, full}, {0, full}, {300, odd}, {40000, full}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& u : universes) {
            ASSERT_TRUE(send_artnet_universe(single.sender, u.universe, u.channels));
        }
        ASSERT_TRUE(send_artnet_universes(frame.sender, universes));
    }
    ASSERT_EQ(frame.log->datagrams.size(), 4u);
    for (std::size_t i = 0; i < frame.log->datagrams.size(); ++i) {
        EXPECT_EQ(frame.log->datagrams[i].destination, single.log->datagrams[i].destination);
        EXPECT_EQ(frame.packet(i), single.packet(i));
    }
    frame.log->fail_with = base::os_error(EPERM);
    EXPECT_EQ(send_artnet_universes(frame.sender, universes).message(),
              "Operation not permitted (os error 1)");
}

// Real sockets, loopback unicast only.
TEST(OpenArtnetSender, FallsBackToAnotherPortWhenTheArtnetPortIsTaken) {
    // Binding the Art-Net port here forces open_artnet_sender onto its fallback port.
    int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kArtnetPort);
    bool holding = bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    // When something else holds the port the fallback is tested all the same, unobserved.

    auto sender = open_artnet_sender(udp::Ipv4Address{{127, 0, 0, 1}}, false);
    ASSERT_TRUE(sender) << sender.message();
    ASSERT_TRUE(send_artnet_universe(*sender, 1, Bytes(512, 0x42)));
    if (holding) {
        std::uint8_t buffer[600];
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        // A two-second limit makes a missing packet fail the test rather than hang it.
        timeval timeout{2, 0};
        setsockopt(holder, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ssize_t got = recvfrom(holder, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                               &from_length);
        // 18 header bytes plus 512 data bytes.
        ASSERT_EQ(got, 530);
        // A source port other than the Art-Net port shows that the sender really bound elsewhere.
        EXPECT_NE(ntohs(from.sin_port), kArtnetPort);
        EXPECT_EQ(buffer[at::kData], 0x42);
    }
    close(holder);
}

}  // namespace
}  // namespace artnet
