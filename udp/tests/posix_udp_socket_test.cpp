// Real sockets, loopback unicast only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "quillmark/base/descriptor.hpp"
#include "udp/posix_udp_socket.hpp"

namespace udp {
namespace {

const Ipv4Address kLoopback{{127, 0, 0, 1}};

struct Receiver {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::uint16_t port = 0;

    Receiver() {
        int size = 8 << 20;
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
        timeval timeout{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Receiver() { close(fd); }

    std::vector<std::uint8_t> next() {
        std::vector<std::uint8_t> buffer(2048);
        ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        buffer.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return buffer;
    }
};

TEST(PosixUdpSocket, SendsABatchInOrderAcrossSystemCallsAndGoesOnAfterAFailure) {
    Receiver receiver;
    auto socket = PosixUdpSocket::create();
    ASSERT_TRUE(socket) << socket.message();
    ASSERT_TRUE(socket->bind_any(0));

    // More than one sendmmsg takes, and one datagram too large for UDP in the middle.
    const std::size_t count = 1100, too_large = 3;
    std::vector<std::vector<std::uint8_t>> payloads(count);
    std::vector<OutgoingDatagram> datagrams;
    for (std::size_t i = 0; i < count; ++i) {
        payloads[i] = {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        if (i == too_large) {
            payloads[i].resize(70000);
        }
        datagrams.push_back({{kLoopback, receiver.port}, payloads[i]});
    }
    auto failure = socket->send_all(datagrams);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->index, too_large);
    EXPECT_EQ(failure->error.message, "Message too long (os error 90)");

    for (std::size_t i = 0; i < count; ++i) {
        if (i == too_large) {
            continue;
        }
        ASSERT_EQ(receiver.next(), payloads[i]) << i;
    }
}

// What the network sees of a datagram: the IP header's fragment fields and the UDP payload, as
// a raw socket receives it (needs the rights tools/in-netns gives). The IP ID is left out: no
// receiver reads it from a datagram that is not fragmented.
struct SeenDatagram {
    bool dont_fragment = false;
    bool more_fragments = false;
    std::uint16_t fragment_offset = 0;
    std::vector<std::uint8_t> payload;
};

TEST(PosixUdpSocket, DatagramsGoOutWholeWithTheirPayloadsUnchanged) {
    const quillmark::base::Descriptor raw(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!raw.valid()) {
        GTEST_SKIP() << "no raw socket here (run inside tools/in-netns)";
    }
    timeval timeout{2, 0};
    setsockopt(raw.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Receiver receiver;
    // The kernel keeps only datagrams to our receiver's port: the other tests running beside
    // this one send on lo too, and could fill the raw socket's queue until ours are dropped.
    sock_filter only_ours[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X = the IP header's length
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2),   // A = the UDP destination port
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, receiver.port, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffff),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(only_ours)), only_ours};
    ASSERT_EQ(setsockopt(raw.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
    auto socket = PosixUdpSocket::create();
    ASSERT_TRUE(socket) << socket.message();
    ASSERT_TRUE(socket->bind_any(0));

    // The largest data and discovery packets the senders build, and a small one.
    std::vector<std::vector<std::uint8_t>> payloads;
    for (std::size_t size : {638u, 1144u, 18u}) {
        payloads.emplace_back(size);
        for (std::size_t i = 0; i < size; ++i) {
            payloads.back()[i] = static_cast<std::uint8_t>(i * 7 + size);
        }
    }
    std::vector<OutgoingDatagram> datagrams;
    for (const auto& payload : payloads) {
        datagrams.push_back({{kLoopback, receiver.port}, payload});
    }
    ASSERT_FALSE(socket->send_all(datagrams).has_value());
    ASSERT_TRUE(socket->send_to({kLoopback, receiver.port}, payloads[0]));
    payloads.push_back(payloads[0]);

    std::vector<SeenDatagram> seen;
    std::vector<std::uint8_t> buffer(70000);
    while (seen.size() < payloads.size()) {
        const ssize_t got = recv(raw.get(), buffer.data(), buffer.size(), 0);
        ASSERT_GT(got, 0) << "a datagram did not arrive";
        iphdr ip{};
        std::memcpy(&ip, buffer.data(), sizeof ip);
        const std::size_t header = 4u * ip.ihl;
        udphdr udp{};
        std::memcpy(&udp, buffer.data() + header, sizeof udp);
        if (ntohs(udp.dest) != receiver.port) {
            continue;  // another test's traffic
        }
        const std::uint16_t fragment = ntohs(ip.frag_off);
        SeenDatagram d;
        d.dont_fragment = (fragment & IP_DF) != 0;
        d.more_fragments = (fragment & IP_MF) != 0;
        d.fragment_offset = fragment & IP_OFFMASK;
        d.payload.assign(buffer.begin() + static_cast<std::ptrdiff_t>(header + sizeof udp),
                         buffer.begin() + got);
        seen.push_back(std::move(d));
    }
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].dont_fragment);
        EXPECT_FALSE(seen[i].more_fragments);
        EXPECT_EQ(seen[i].fragment_offset, 0);
        EXPECT_EQ(seen[i].payload, payloads[i]);
        EXPECT_EQ(receiver.next(), payloads[i]);
    }
}

}  // namespace
}  // namespace udp
