/*
 * Exercises SacnSender through a RecordingUdpSocket that logs each delivered datagram into a
 * shared DatagramLog and can be told to fail sends. The fixture reads sequence numbers and 16-bit
 * fields back out of the logged bytes, so the tests check multicast groups, sizes, per-universe
 * sequence counting, stream ends, discovery paging and error passing. One test compares
 * send_sacn_universes byte for byte with single sends, and a forked child checks that a socket
 * creation failure carries the system's message.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "quillmark/base/os_error.hpp"
#include "sacn/sender.hpp"
#include "udp/testing/recording_udp_socket.hpp"

namespace sacn {
namespace {

using quillmark::base::os_error;
using udp::Endpoint;
using udp::Ipv4Address;
using udp::testing::DatagramLog;
using udp::testing::RecordedDatagram;
using udp::testing::RecordingUdpSocket;

using Bytes = std::vector<std::uint8_t>;

struct SenderFixture : ::testing::Test {
    // Declared before sender so it is built first; the test keeps its own reference to read what
    // the socket, once moved into the sender, logged.
    std::shared_ptr<DatagramLog> log = std::make_shared<DatagramLog>();
    SacnSender sender{SacnConfig{"Quillmark", Cid{0xab}, 1, 100},
                      std::make_unique<RecordingUdpSocket>(log)};

    const RecordedDatagram& last() const { return log->datagrams.back(); }
    // sequence and get16 read big-endian fields at data_layout offsets of the i-th logged
    // datagram.
    std::uint8_t sequence(std::size_t i) const {
        return log->datagrams.at(i).bytes[data_layout::kSequence];
    }
    std::uint16_t get16(std::size_t i, std::size_t at) const {
        const Bytes& b = log->datagrams.at(i).bytes;
        return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
    }
};

TEST_F(SenderFixture, SendsEachUniverseToItsGroup) {
    struct Case {
        std::uint16_t universe;
        Ipv4Address group;
    };
    // Groups follow the universe's two bytes: 300 = 1 * 256 + 44 and 63999 = 249 * 256 + 255.
    const Case cases[] = {
        {1, {{239, 255, 0, 1}}}, {300, {{239, 255, 1, 44}}}, {63999, {{239, 255, 249, 255}}}};
    const Bytes channels(512, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.universe);
        ASSERT_TRUE(send_sacn_universe(sender, c.universe, channels, false));
        EXPECT_EQ(last().destination, (Endpoint{c.group, 5568}));
        EXPECT_EQ(last().bytes.size(), 638u);
        EXPECT_EQ(get16(log->datagrams.size() - 1, data_layout::kUniverse), c.universe);
    }
}

TEST_F(SenderFixture, RefusesUniversesOutsideTheRangeAndStaysUsable) {
    // 0 and everything above 63999 are refused before any counter or buffer is touched.
    for (std::uint16_t universe : {0, 64000, 65535}) {
        auto sent = send_sacn_universe(sender, universe, Bytes(512), false);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.message(), "universe " + std::to_string(universe) + " is outside 1–63999");
    }
    EXPECT_TRUE(log->datagrams.empty());
    ASSERT_TRUE(send_sacn_universe(sender, 7, Bytes(512), false));
    // Refusals used no sequence numbers, so universe 7 starts at 0.
    EXPECT_EQ(sequence(0), 0);
}

TEST_F(SenderFixture, SequencesCountPerUniverseAndWrap) {
    // Universe 1 is sent 257 times, universe 2 only at i = 0, 100 and 200, on its own counter.
    for (int i = 0; i < 257; ++i) {
        ASSERT_TRUE(send_sacn_universe(sender, 1, Bytes(512), false));
        if (i % 100 == 0) {
            ASSERT_TRUE(send_sacn_universe(sender, 2, Bytes(512), false));
        }
    }
    std::vector<int> one, two;
    for (std::size_t i = 0; i < log->datagrams.size(); ++i) {
        (get16(i, data_layout::kUniverse) == 1 ? one : two).push_back(sequence(i));
    }
    ASSERT_EQ(one.size(), 257u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], 1);
    EXPECT_EQ(one[255], 255);
    // The 257th packet wraps the 8-bit counter back to 0.
    EXPECT_EQ(one[256], 0);
    EXPECT_EQ(two, (std::vector<int>{0, 1, 2}));
}

TEST_F(SenderFixture, StreamEndsTakeTheNextNumbersAndCarryNoChannels) {
    ASSERT_TRUE(send_sacn_universe(sender, 9, Bytes(512, 0xff), false));
    for (int i = 0; i < 3; ++i) {
        // Terminated packets with no channels take sequence numbers 1 to 3 after the data packet's
        // 0.
        ASSERT_TRUE(send_sacn_universe(sender, 9, {}, true));
    }
    ASSERT_TRUE(send_sacn_universe(sender, 9, Bytes(10, 0x11), false));
    ASSERT_EQ(log->datagrams.size(), 5u);
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(log->datagrams[i].bytes.size(), 126u);
        EXPECT_EQ(log->datagrams[i].bytes[data_layout::kOptions], 0x40);
        EXPECT_EQ(sequence(i), i);
    }
    // The patched buffer forgets the earlier packets: options cleared, ten channels only.
    EXPECT_EQ(log->datagrams[4].bytes.size(), 136u);
    EXPECT_EQ(log->datagrams[4].bytes[data_layout::kOptions], 0);
    EXPECT_EQ(get16(4, data_layout::kPropertyValueCount), 11);
    // Priority, written once when the buffer was prepared, survives every patch.
    EXPECT_EQ(log->datagrams[4].bytes[data_layout::kPriority], 100);
}

TEST_F(SenderFixture, EndingAUniverseSendsThreeTerminatedPacketsEvenAfterAFailure) {
    ASSERT_TRUE(end_sacn_universe(sender, 9));
    ASSERT_EQ(log->datagrams.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log->datagrams[i].destination, (Endpoint{Ipv4Address{{239, 255, 0, 9}}, 5568}));
        EXPECT_EQ(log->datagrams[i].bytes.size(), 126u);
        EXPECT_EQ(log->datagrams[i].bytes[data_layout::kOptions], 0x40);
        EXPECT_EQ(sequence(i), i);
    }

    // A lost first packet does not hold back the other two; its failure is the result.
    log->failures.push_back({udp::testing::send_number(log->asked), os_error(ENETUNREACH)});
    // The failure is set for the next send, the first packet of this end; it uses sequence 3 and
    // is not logged, so the two logged packets carry 4 and 5.
    EXPECT_EQ(end_sacn_universe(sender, 9).message(), "Network is unreachable (os error 101)");
    ASSERT_EQ(log->datagrams.size(), 5u);
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(log->datagrams[i].bytes[data_layout::kOptions], 0x40);
        EXPECT_EQ(sequence(i), i + 1);
    }
    // Universe 0 is refused for each of the three packets, so the end fails and sends nothing.
    EXPECT_FALSE(end_sacn_universe(sender, 0));
}

TEST_F(SenderFixture, DiscoveryPagesAreSortedWithoutRepeats) {
    struct Case {
        std::vector<std::uint16_t> universes;
        std::vector<std::vector<std::uint16_t>> pages;
    };
    // 513 universes from 1000 down to 488; sorted, the first page holds 488 to 999 and the second
    // holds 1000 alone.
    std::vector<std::uint16_t> many(513);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<std::uint16_t>(1000 - i);  // descending on purpose
    }
    std::vector<std::uint16_t> first_page(many.rbegin(), many.rbegin() + 512);
    // Repeats removed and sorted, an empty list sent as one empty page, and a list spilling onto a
    // second page.
    const Case cases[] = {
        {{5, 3, 5, 1}, {{1, 3, 5}}},
        {{}, {{}}},
        {many, {first_page, {1000}}},
    };
    for (const Case& c : cases) {
        log->datagrams.clear();
        ASSERT_TRUE(send_sacn_discovery(sender, c.universes));
        ASSERT_EQ(log->datagrams.size(), c.pages.size());
        for (std::size_t page = 0; page < c.pages.size(); ++page) {
            SCOPED_TRACE(page);
            const Bytes& bytes = log->datagrams[page].bytes;
            EXPECT_EQ(log->datagrams[page].destination,
                      (Endpoint{Ipv4Address{{239, 255, 250, 214}}, 5568}));
            // Discovery datagrams are 120 header bytes plus two bytes per listed universe.
            ASSERT_EQ(bytes.size(), 120 + 2 * c.pages[page].size());
            EXPECT_EQ(bytes[discovery_layout::kPage], page);
            EXPECT_EQ(bytes[discovery_layout::kLastPage], c.pages.size() - 1);
            // The discovery layer's own length is the 8 bytes before the universe list plus 2 per
            // universe.
            EXPECT_EQ(get16(page, discovery_layout::kDiscoveryFlagsLength),
                      0x7000 | (2 * c.pages[page].size() + 8));
            std::vector<std::uint16_t> listed;
            for (std::size_t at = discovery_layout::kUniverses; at < bytes.size(); at += 2) {
                listed.push_back(get16(page, at));
            }
            EXPECT_EQ(listed, c.pages[page]);
        }
    }
}

TEST_F(SenderFixture, PassesTheSocketErrorOnAndTriesAgainNextTime) {
    // Every send fails while fail_with is set; the message is the system's text for that errno.
    log->fail_with = os_error(ENETUNREACH);
    auto sent = send_sacn_universe(sender, 1, Bytes(512), false);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.message(), "Network is unreachable (os error 101)");
    auto discovery = send_sacn_discovery(sender, std::vector<std::uint16_t>{1, 2});
    EXPECT_EQ(discovery.message(), "Network is unreachable (os error 101)");

    log->fail_with.reset();
    ASSERT_TRUE(send_sacn_universe(sender, 1, Bytes(512), false));
    // The failed packet was not logged, so index 0 is the retry, numbered 1.
    EXPECT_EQ(sequence(0), 1);  // the failed packet used its number
}

TEST(SendSacnUniverses, MatchesOneSendPerUniverseAndKeepsTheFirstFailure) {
    auto one_by_one = std::make_shared<DatagramLog>();
    auto batched = std::make_shared<DatagramLog>();
    SacnConfig config{"Quillmark", Cid{0xcd}, 1, 150};
    SacnSender single(config, std::make_unique<RecordingUdpSocket>(one_by_one));
    SacnSender frame(config, std::make_unique<RecordingUdpSocket>(batched));

    std::vector<Bytes> channels = {Bytes(512, 1), Bytes(512, 2), Bytes(10, 3), Bytes(512, 4)};
    // 0 and 64000 are refused; only universes 1 and 300 produce datagrams, two per round, and
    // round two checks the sequence numbers keep pace.
    const std::uint16_t numbers[] = {1, 0, 300, 64000};
    std::vector<UniverseData> universes;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        universes.push_back({numbers[i], channels[i]});
    }
    for (int round = 0; round < 2; ++round) {
        for (const UniverseData& u : universes) {
            (void)send_sacn_universe(single, u.universe, u.channels, false);
        }
        auto sent = send_sacn_universes(frame, universes);
        // Universe 0 comes before 64000 in the frame, so its refusal is the result.
        EXPECT_EQ(sent.message(), "universe 0 is outside 1–63999");
    }
    ASSERT_EQ(batched->datagrams.size(), 4u);
    for (std::size_t i = 0; i < batched->datagrams.size(); ++i) {
        EXPECT_EQ(batched->datagrams[i].destination, one_by_one->datagrams[i].destination);
        EXPECT_EQ(batched->datagrams[i].bytes, one_by_one->datagrams[i].bytes);
    }

    // With every send failing and no universe refused, the socket error is the result.
    batched->fail_with = os_error(ENOBUFS);
    const UniverseData good[] = {{5, channels[0]}, {6, channels[0]}};
    EXPECT_EQ(send_sacn_universes(frame, good).message(),
              "No buffer space available (os error 105)");
}

TEST(OpenSacnSender, ReportsTheSystemTextWhenNoSocketCanBeMade) {
    // A child with no file descriptors left cannot create the socket.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With a zero descriptor limit, creating the socket fails with too many open files.
        rlimit none{0, 0};
        setrlimit(RLIMIT_NOFILE, &none);
        auto opened = open_sacn_sender(SacnConfig{"Quillmark", {}, 1, 100});
        // _exit skips atexit handlers and stdio flushing in the forked copy; the exit code 0 or 1
        // carries the check to the parent.
        _exit(!opened && opened.message() == "Too many open files (os error 24)" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace sacn
