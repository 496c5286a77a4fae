// Who gets a connection when the server admits only the account it runs as.
#include "http/own_account.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "quillmark/testing/as_other_user.hpp"
#include "raw_connection.hpp"
#include "thread_hold.hpp"

namespace http {
namespace {

using testing::RawConnection;

constexpr unsigned nobody = 65534;

// The uid of the TCP socket with this local port on 127.0.0.1 as /proc/net/tcp gives it, or ""
// when there is none.
std::string uid_of_port(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, own, remote, state, queues, timer, retransmits, uid;
        if (fields >> number >> own >> remote >> state >> queues >> timer >> retransmits >> uid &&
            own == local) {
            return uid;
        }
    }
    return "";
}

// A server whose thread can be held in a request ("/hold"), so that nothing is accepted
// meanwhile; it counts the requests for "/orphan" it runs.
class HeldServer {
  public:
    explicit HeldServer(OwnerSources sources) {
        auto listening = LoopbackHttpServer::listen(
            0, {},
            [this](HttpRequest request, Reply reply) {
                if (request.path == "/hold") {
                    hold.hold();
                }
                orphan_runs += request.path == "/orphan";
                reply.send({200, "text/plain", {}, "ok"});
            },
            own_account_only(sources));
        if (listening.ok()) {
            server_ = std::move(listening.value());
            server_->start();
        }
    }
    ~HeldServer() { hold.release(); }

    std::uint16_t port() const { return server_ ? server_->port() : 0; }

    testing::ThreadHold hold;
    std::atomic<int> orphan_runs = 0;

  private:
    std::unique_ptr<LoopbackHttpServer> server_;
};

// Another account sends a whole request and closes before the server has accepted it: the
// kernel keeps the socket, orphaned and without an inode, at first under that account's uid
// and, once the peer has acknowledged the close, as a time-wait socket under uid 0. A program
// run as root must not take it for its own then either, with either source of owners.
TEST(OwnAccount, ARequestFromASocketClosedBeforeTheAcceptNeverRuns) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another account";
    }
    for (const bool time_wait : {false, true}) {
        for (const auto sources :
             {OwnerSources::diagnostics_then_table, OwnerSources::table_only}) {
            const std::string what =
                std::string(sources == OwnerSources::table_only ? "table" : "diagnostics") +
                (time_wait ? ", in time-wait" : ", just closed");
            HeldServer server(sources);
            ASSERT_NE(server.port(), 0) << what;
            RawConnection holder(server.port());
            ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\n\r\n")) << what;
            server.hold.wait_until_held();
            const std::string request = "POST /orphan HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
            int port_pipe[2];
            ASSERT_EQ(pipe(port_pipe), 0);
            const auto sent = quillmark::testing::run_as_user(nobody, [&] {
                RawConnection orphan(server.port());
                sockaddr_in own{};
                socklen_t length = sizeof own;
                getsockname(orphan.fd(), reinterpret_cast<sockaddr*>(&own), &length);
                const std::uint16_t port = ntohs(own.sin_port);
                return orphan.connected() && orphan.send(request) &&
                               write(port_pipe[1], &port, sizeof port) == sizeof port
                           ? 0
                           : 1;
            });
            std::uint16_t orphan_port = 0;
            const bool told = read(port_pipe[0], &orphan_port, sizeof orphan_port) == 2;
            close(port_pipe[0]);
            close(port_pipe[1]);
            ASSERT_EQ(sent, 0) << what;
            ASSERT_TRUE(told) << what;
            // The server's end acknowledges the close a moment later (a delayed ACK).
            for (int turn = 0; time_wait && turn < 1000 && uid_of_port(orphan_port) != "0";
                 ++turn) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (time_wait) {
                ASSERT_EQ(uid_of_port(orphan_port), "0") << what;
            }
            server.hold.release();
            const auto held = holder.next();
            EXPECT_TRUE(held && held->status == 200) << what;
            // It waited to be accepted ahead of this one: by this answer it has been judged.
            RawConnection after(server.port());
            ASSERT_TRUE(after.send("GET /after HTTP/1.1\r\n\r\n")) << what;
            const auto answer = after.next();
            EXPECT_TRUE(answer && answer->status == 200) << what;
            EXPECT_EQ(server.orphan_runs, 0) << what;
        }
    }
}

}  // namespace
}  // namespace http
