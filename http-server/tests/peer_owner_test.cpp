/*
 * Tests the look-up of which account owns the client end of a loopback TCP connection. Listener
 * takes connections on a port the kernel picks and keeps each accepted descriptor open. It hands
 * back a TcpPeer whose local address is the listener's and whose remote address is the client's.
 * connect_to makes clients under this process's account, and ForeignClient makes one under the
 * nobody account in a forked child that stays connected until finish. The tests check one owner, a
 * batch from both sources in the order asked, a stop request, a missing connection, and the
 * parsing of a given table text.
 */
#include "http/peer_owner.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stop_token>
#include <vector>

namespace http {
namespace {

constexpr uid_t nobody = 65534;

// The address and port are stored in network byte order; port 0 lets bind pick a free port.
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
    // Binding to port 0 and reading the address back with getsockname is how port_ learns the port
    // the kernel chose.
    Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        auto address = loopback(0);
        socklen_t length = sizeof address;
        bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_.get(), 8);
        getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t port() const { return port_; }

    // Waits up to 10 seconds for a connection and gives none if nothing arrives. Each accepted
    // descriptor is kept in accepted_, so the server end stays open for as long as the Listener
    // lives.
    std::optional<TcpPeer> accept_one() {
        pollfd ready{fd_.get(), POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1) {
            return std::nullopt;
        }
        // The local side is the listener's own address; accept4 fills in the remote side.
        TcpPeer peer{loopback(port_), {}};
        socklen_t length = sizeof peer.remote;
        accepted_.emplace_back(
            accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer.remote), &length, SOCK_CLOEXEC));
        return peer;
    }

  private:
    quillmark::base::Descriptor fd_;
    std::vector<quillmark::base::Descriptor> accepted_;
    std::uint16_t port_ = 0;
};

// Gives the connected descriptor, or -1 when connect fails.
int connect_to(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopback(port);
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? fd : -1;
}

// A client of another account, connected for as long as this lives. Needs root.
class ForeignClient {
  public:
    // The child sets its group before its user, because once it runs as nobody it could no longer
    // change its group. After connecting, it blocks in read until the parent closes the pipe's
    // write end, so its connection lives exactly as long as this object. If pipe fails, child_
    // stays -1 and finish reports false.
    explicit ForeignClient(std::uint16_t port) {
        if (pipe(done_) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            // Only what is safe after fork: the raw calls, then wait to be told to go.
            close(done_[1]);
            if (syscall(SYS_setgid, nobody) != 0 || syscall(SYS_setuid, nobody) != 0 ||
                connect_to(port) < 0) {
                _exit(1);
            }
            char byte;
            [[maybe_unused]] auto got = read(done_[0], &byte, 1);
            _exit(0);
        }
    }
    ForeignClient(const ForeignClient&) = delete;
    ForeignClient& operator=(const ForeignClient&) = delete;
    // True when it connected and went away cleanly.
    bool finish() {
        // Closing the write end gives the child end-of-file, so it leaves with exit code 0.
        // waitpid then reaps it and reads that code.
        close(done_[1]);
        close(done_[0]);
        int status = 0;
        return child_ > 0 && waitpid(child_, &status, 0) == child_ && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

  private:
    int done_[2] = {-1, -1};
    pid_t child_ = -1;
};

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
    ForeignClient client(listener.port());
    const auto peer = listener.accept_one();
    PeerOwnerLookup lookup;
    // The owner is looked up before finish, while the child's socket still exists.
    const auto owner = peer ? lookup.owner(*peer) : quillmark::base::make_error("not accepted");
    EXPECT_TRUE(client.finish());
    ASSERT_TRUE(owner.ok()) << owner.message();
    EXPECT_EQ(owner.value(), nobody);
}

// Whichever source answers: a connection's own account, another's, none for a socket its
// program has closed (the kernel gives such an orphan uid 0, so a program run as root must
// not take it for its own), and none for a connection that isn't there.
TEST(PeerOwner, OwnersOfABatchComeInItsOrderFromEitherSource) {
    Listener listener;
    std::vector<TcpPeer> peers;
    std::vector<std::optional<uid_t>> expected;
    quillmark::base::Descriptor own(connect_to(listener.port()));
    ASSERT_TRUE(own.valid());
    peers.push_back(listener.accept_one().value());
    expected.push_back(geteuid());
    quillmark::base::Descriptor closed(connect_to(listener.port()));
    ASSERT_TRUE(closed.valid());
    peers.push_back(listener.accept_one().value());
    expected.push_back(std::nullopt);
    // The client end is closed after the accept, so its owner is expected to be none.
    closed.close();
    // No socket uses client port 1, so this peer has no owner.
    peers.push_back(TcpPeer{loopback(listener.port()), loopback(1)});
    expected.push_back(std::nullopt);
    std::optional<ForeignClient> foreign;
    if (geteuid() == 0) {
        foreign.emplace(listener.port());
        peers.push_back(listener.accept_one().value());
        expected.push_back(nobody);
    }
    // A connection of its own after the missing entries checks that later answers keep their
    // places in the batch.
    quillmark::base::Descriptor own_again(connect_to(listener.port()));
    peers.push_back(listener.accept_one().value());
    expected.push_back(geteuid());
    for (const auto sources : {OwnerSources::diagnostics_then_table, OwnerSources::table_only}) {
        PeerOwnerLookup lookup(sources);
        EXPECT_EQ(lookup.owners(peers), expected)
            << (sources == OwnerSources::table_only ? "from the table" : "from the diagnostics");
    }
    if (foreign) {
        EXPECT_TRUE(foreign->finish());
    }
}

// A look-up that is asked to stop gives up, from either source, and its connections have no
// owner.
TEST(PeerOwner, IsNotFoundOnceTheLookUpIsAskedToStop) {
    Listener listener;
    quillmark::base::Descriptor own(connect_to(listener.port()));
    ASSERT_TRUE(own.valid());
    const std::vector peers{listener.accept_one().value()};
    using Owners = std::vector<std::optional<uid_t>>;
    for (const auto sources : {OwnerSources::diagnostics_then_table, OwnerSources::table_only}) {
        std::stop_source stop;
        PeerOwnerLookup lookup(sources);
        // The same lookup object answers normally while its token is not stopped; after
        // request_stop, the same call gives none.
        EXPECT_EQ(lookup.owners(peers, stop.get_token()), Owners{geteuid()});
        stop.request_stop();
        EXPECT_EQ(lookup.owners(peers, stop.get_token()), Owners{std::nullopt});
    }
}

TEST(PeerOwner, OfNoSuchConnectionIsAnError) {
    Listener listener;
    PeerOwnerLookup lookup;
    const auto owner = lookup.owner(TcpPeer{loopback(listener.port()), loopback(1)});
    ASSERT_FALSE(owner.ok());
    EXPECT_EQ(owner.message(), "no owner found for the connection from 127.0.0.1:1");
}

TEST(PeerOwner, IsReadFromTheKernelsTableByBothEnds) {
    // The ports are hex: 1F90 is the server's port 8080 and C350 is client port 50000. Row 0 is
    // the listener (state 0A). Row 3 is client port C352 with uid 0 and inode 0, which is how an
    // orphaned socket appears. Row 4 stops right after its inode field.
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0 "
        "       0 100 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000 "
        "       0 101 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0 "
        "       0 102 1 0000000000000000 20 4 30 10 -1\n"
        "   3: 0100007F:C352 0100007F:1F90 05 00000000:00000000 00:00000000 00000000     0 "
        "       0 0 1 0000000000000000 20 4 30 10 -1\n"
        "   4: 0100007F:C353 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001 "
        "       0 104\n";
    const TcpPeer peer{loopback(0x1F90), loopback(0xC350)};
    const TcpPeer absent{loopback(0x1F90), loopback(0xC351)};
    const TcpPeer orphan{loopback(0x1F90), loopback(0xC352)};
    const TcpPeer last{loopback(0x1F90), loopback(0xC353)};
    using Owners = std::vector<std::optional<uid_t>>;
    // Owners come back in the order the peers were asked for, not in table order. The lookup uses
    // the client's row, found by swapping the peer's two ends, so peer gets 1000 from row 1, not 0
    // from row 2. The orphan, with inode 0, gets none even though its uid is 0.
    EXPECT_EQ(owners_in_tcp_table(table, std::vector{last, orphan, absent, peer}),
              (Owners{1001, std::nullopt, std::nullopt, 1000}));
    // A table that cannot be parsed gives none for each peer, not an error.
    EXPECT_EQ(owners_in_tcp_table("garbage\n\n", std::vector{peer}), Owners{std::nullopt});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(owners_in_tcp_table(table, std::vector{peer}, stop.get_token()),
              Owners{std::nullopt});
    EXPECT_EQ(owners_in_tcp_table(table, std::vector<TcpPeer>{}), Owners{});
}

}  // namespace
}  // namespace http
