// Real sockets, loopback unicast only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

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

}  // namespace
}  // namespace udp
