#include "http/peer_owner.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace http {
namespace {

constexpr uid_t nobody = 65534;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A listening socket on 127.0.0.1 and the peer of each connection it takes.
class Listener {
  public:
    Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        auto address = loopback(0);
        socklen_t length = sizeof address;
        bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_.get(), 8);
        getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t port() const { return port_; }

    std::optional<TcpPeer> accept_one() {
        pollfd ready{fd_.get(), POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1) {
            return std::nullopt;
        }
        TcpPeer peer{loopback(port_), {}};
        socklen_t length = sizeof peer.remote;
        accepted_ = quillmark::base::Descriptor(
            accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer.remote), &length, SOCK_CLOEXEC));
        return peer;
    }

  private:
    quillmark::base::Descriptor fd_;
    quillmark::base::Descriptor accepted_;
    std::uint16_t port_ = 0;
};

int connect_to(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopback(port);
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

TEST(PeerOwner, IsTheAccountThatMadeTheClientSocket) {
    Listener listener;
    quillmark::base::Descriptor own(connect_to(listener.port()));
    ASSERT_TRUE(own.valid());
    const auto peer = listener.accept_one();
    ASSERT_TRUE(peer);
    PeerOwnerLookup lookup;
    const auto owner = lookup.owner(*peer);
    ASSERT_TRUE(owner.ok()) << owner.message();
    EXPECT_EQ(owner.value(), geteuid());
}

TEST(PeerOwner, OfAClientUnderAnotherAccount) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another account";
    }
    Listener listener;
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only what is safe after fork: the raw calls, then wait to be told to go.
        close(done[1]);
        if (syscall(SYS_setgid, nobody) != 0 || syscall(SYS_setuid, nobody) != 0 ||
            connect_to(listener.port()) < 0) {
            _exit(1);
        }
        char byte;
        [[maybe_unused]] auto got = read(done[0], &byte, 1);
        _exit(0);
    }
    const auto peer = listener.accept_one();
    PeerOwnerLookup lookup;
    const auto owner = peer ? lookup.owner(*peer) : quillmark::base::make_error("not accepted");
    close(done[1]);
    close(done[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(owner.ok()) << owner.message();
    EXPECT_EQ(owner.value(), nobody);
}

TEST(PeerOwner, OfNoSuchConnectionIsAnError) {
    Listener listener;
    PeerOwnerLookup lookup;
    const auto owner = lookup.owner(TcpPeer{loopback(listener.port()), loopback(1)});
    ASSERT_FALSE(owner.ok());
    EXPECT_EQ(owner.message(), "no owner found for the connection from 127.0.0.1:1");
}

TEST(PeerOwner, IsReadFromTheKernelsTableByBothEnds) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 "
        "       0 100 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 101 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0 "
        "       0 102 1 0000000000000000 20 4 30 10 -1\n";
    const TcpPeer peer{loopback(0x1F90), loopback(0xC350)};
    EXPECT_EQ(owner_in_tcp_table(table, peer), std::optional<uid_t>(1000));
    EXPECT_EQ(owner_in_tcp_table(table, TcpPeer{loopback(0x1F90), loopback(0xC351)}), std::nullopt);
    EXPECT_EQ(owner_in_tcp_table("garbage\n\n", peer), std::nullopt);
}

}  // namespace
}  // namespace http
