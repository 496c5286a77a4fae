// The server over real loopback sockets: how it frames requests, when it closes, and who gets
// a connection slot and memory when connections are slow or many.
#include "http/loopback_http_server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/testing/connection_churn.hpp"
#include "raw_connection.hpp"
#include "tcp_table.hpp"
#include "thread_hold.hpp"

namespace http {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::waiting_to_be_accepted;

class ServerTest : public ::testing::Test {
  protected:
    void start(ServerLimits limits, LoopbackHttpServer::Admit admit = {}) {
        auto server = LoopbackHttpServer::listen(
            0, limits,
            [this](HttpRequest request, Reply reply) {
                if (request.path == "/hold") {
                    hold_.hold();  // the server's thread: nothing else is done meanwhile
                }
                ++runs_;
                if (request.path == "/shared") {
                    reply.send({200, "application/octet-stream", {}, {}, shared_});
                    return;
                }
                if (request.path == "/copied") {
                    reply.send({200, "application/octet-stream", {}, *shared_});
                    return;
                }
                const std::string body = request.body.empty() ? "ok" : request.body;
                reply.send({200, "text/plain", {}, body});
            },
            std::move(admit));
        ASSERT_TRUE(server.ok()) << server.message();
        server_ = std::move(server.value());
        server_->start();
    }
    void SetUp() override { start({}); }
    void TearDown() override { hold_.release(); }  // a test that failed while holding

    std::uint16_t port() const { return server_->port(); }

    std::unique_ptr<LoopbackHttpServer> server_;
    std::atomic<int> runs_ = 0;
    testing::ThreadHold hold_;  // for requests to "/hold"
    // The body of "/shared", sent as it is to each asker; "/copied" sends a copy of it.
    std::shared_ptr<const std::string> shared_ =
        std::make_shared<const std::string>(2 * 1024 * 1024, 's');
};

std::string nul_in(std::string text) {
    text[text.find('@')] = '\0';
    return text;
}

// A request whose head is `size` bytes in all.
std::string head_of_size(std::size_t size) {
    const std::string start = "GET / HTTP/1.1\r\nA: ";
    return start + std::string(size - start.size() - 4, 'x') + "\r\n\r\n";
}

TEST_F(ServerTest, FramesRequestsAndEndsConnectionsAsTheRfcSays) {
    const struct {
        const char* what;
        std::string bytes;
        bool half_close;
        std::vector<int> statuses;
        bool closed;
        int runs;
    } cases[] = {
        {"a request, then a half-close", "GET /a HTTP/1.1\r\n\r\n", true, {200}, true, 1},
        {"two requests, then a half-close",
         "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n",
         true,
         {200, 200},
         true,
         2},
        {"a body, then a half-close",
         "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab",
         true,
         {200},
         true,
         1},
        {"half a request, then a half-close", "GET /a HTTP/1.1\r\nHo", true, {}, true, 0},
        {"a NUL in a value", nul_in("GET / HTTP/1.1\r\nA: b@c\r\n\r\n"), false, {400}, true, 0},
        {"a CR in a value", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", false, {400}, true, 0},
        {"an LF in a value", "GET / HTTP/1.1\r\nA: b\nc\r\n\r\n", false, {400}, true, 0},
        {"an LF in the request line", "GET /a\nb HTTP/1.1\r\n\r\n", false, {400}, true, 0},
        {"close, then keep-alive",
         "GET / HTTP/1.1\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n",
         false,
         {200},
         true,
         1},
        {"keep-alive, then close",
         "GET / HTTP/1.1\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n",
         false,
         {200},
         true,
         1},
        {"keep-alive and close in one",
         "GET / HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n",
         false,
         {200},
         true,
         1},
        {"HTTP/1.0 kept alive",
         "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
         false,
         {200},
         false,
         1},
        {"empty lines before the request line",
         "\r\n\r\nGET / HTTP/1.1\r\n\r\n",
         false,
         {200},
         false,
         1},
        {"an empty line after a body",
         "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab\r\nGET / HTTP/1.1\r\n\r\n",
         false,
         {200, 200},
         false,
         2},
        {"an empty line, then no request line", "\r\nx\r\n\r\n", false, {400}, true, 0},
        {"a framing it can't read",
         "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
         false,
         {501},
         true,
         0},
        {"a head of exactly the limit", head_of_size(16 * 1024), false, {200}, false, 1},
        {"a head a byte past the limit", head_of_size(16 * 1024 + 1), false, {431}, true, 0},
        {"a head too long",
         "GET / HTTP/1.1\r\nA: " + std::string(17 * 1024, 'x') + "\r\n\r\n",
         false,
         {431},
         true,
         0},
        {"a body too long",
         "POST / HTTP/1.1\r\nContent-Length: 9999999\r\n\r\n",
         false,
         {413},
         true,
         0},
        {"a broken chunk",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         false,
         {400},
         true,
         0},
    };
    for (const auto& c : cases) {
        const int runs_before = runs_;
        RawConnection connection(port());
        ASSERT_TRUE(connection.connected()) << c.what;
        ASSERT_TRUE(connection.send(c.bytes)) << c.what;
        if (c.half_close) {
            connection.half_close();
        }
        std::vector<int> statuses;
        while (statuses.size() < c.statuses.size()) {
            const auto answer = connection.next();
            if (!answer) {
                break;
            }
            statuses.push_back(answer->status);
        }
        EXPECT_EQ(statuses, c.statuses) << c.what;
        if (c.closed) {
            EXPECT_TRUE(connection.ended()) << c.what;
            EXPECT_TRUE(connection.answers().empty()) << c.what;
            EXPECT_EQ(runs_ - runs_before, c.runs) << c.what;
        } else {
            // Still open: the next request on it is answered too.
            ASSERT_TRUE(connection.send("GET /again HTTP/1.1\r\n\r\n")) << c.what;
            const auto again = connection.next();
            EXPECT_TRUE(again && again->status == 200) << c.what;
            EXPECT_EQ(runs_ - runs_before, c.runs + 1) << c.what;
        }
    }
}

TEST_F(ServerTest, AContinueGoesOutWholeBeforeTheAnswer) {
    RawConnection connection(port());
    ASSERT_TRUE(
        connection.send("POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    const auto go_on = connection.next();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->head, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(connection.send("body"));
    const auto answer = connection.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "body");
    // With the body sent at once, no continue is wanted.
    ASSERT_TRUE(
        connection.send("POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nab"));
    const auto direct = connection.next();
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->status, 200);
    EXPECT_EQ(direct->body, "ab");
}

// An HTTP/1.0 client can't read a 100 (Continue); it gets only the answer.
TEST_F(ServerTest, NoContinueGoesToAnHttp10Client) {
    RawConnection old(port());
    ASSERT_TRUE(old.send("POST /x HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    // Answered behind it in the loop: by then the head alone has been read.
    RawConnection other(port());
    ASSERT_TRUE(other.send("GET /other HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(other.next());
    ASSERT_TRUE(old.send("body"));
    const auto answer = old.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "body");
}

// Sends as many pipelined requests as the connection takes without waiting.
void pipeline(RawConnection& connection, int count) {
    std::string requests;
    for (int i = 0; i < count; ++i) {
        requests += "GET /a HTTP/1.1\r\n\r\n";
    }
    std::string_view rest = requests;
    while (!rest.empty()) {
        const ssize_t sent =
            send(connection.fd(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0) {
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// A peer that reads its pipelined answers slowly is dropped once the first answer has waited
// out the write time: the answers behind it do not buy it more.
TEST_F(ServerTest, PipelinedAnswersDoNotPutOffTheWriteDeadline) {
    server_.reset();
    ServerLimits limits;
    limits.write_timeout = 300ms;
    start(limits);
    RawConnection slow(port(), 2048);
    pipeline(slow, 4000);
    std::size_t answers = 0;
    for (int turn = 0; turn < 400 && slow.read_some(512); ++turn) {
        answers += slow.answers().size();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(slow.ended());
    EXPECT_GT(answers, 0u);
    EXPECT_LT(answers, 4000u) << "every answer was read before the connection ended";
}

// A client that sends many requests and reads none has only those taken that one read of
// its connection brings in: its answers wait in the kernel up to a bound, and then no more
// is read. Once it reads, every request is answered, in order.
TEST_F(ServerTest, AClientThatDoesNotReadHasNoMoreRequestsTakenThanOneReadHolds) {
    server_.reset();
    ServerLimits limits;
    limits.write_timeout = 30s;
    limits.idle_timeout = 30s;
    start(limits);
    constexpr int sent = 4000;
    const std::size_t request_size = std::string_view("GET /a HTTP/1.1\r\n\r\n").size();
    RawConnection lazy(port(), 2048);
    pipeline(lazy, sent);
    // Until the server stops taking them.
    for (int before = -1, turn = 0; turn < 100 && runs_ != before; ++turn) {
        before = runs_;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_GT(runs_, 0);
    EXPECT_LE(static_cast<std::size_t>(runs_), 16 * 1024 / request_size);
    int answered = 0;
    while (answered < sent) {
        const auto answer = lazy.next();
        if (!answer || answer->status != 200) {
            break;
        }
        ++answered;
    }
    EXPECT_EQ(answered, sent);
}

// With every slot taken, slow readers give way to new connections; a client that polls
// promptly on one kept connection keeps it, although it was there first.
TEST_F(ServerTest, SlowReadersGiveWayAndPromptConnectionsKeepTheirSlot) {
    server_.reset();
    ServerLimits limits;
    limits.max_connections = 8;
    limits.write_timeout = 30s;
    start(limits);
    RawConnection poll(port());
    ASSERT_TRUE(poll.send("GET /poll HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(poll.next());
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port(), 2048));
        pipeline(*slow.back(), 2000);
    }
    for (int i = 0; i < 10; ++i) {
        RawConnection fresh(port());
        ASSERT_TRUE(fresh.send("GET /fresh HTTP/1.1\r\n\r\n"));
        const auto answer = fresh.next();
        EXPECT_TRUE(answer && answer->status == 200) << "fresh request " << i;
        ASSERT_TRUE(poll.send("GET /poll HTTP/1.1\r\n\r\n"));
        const auto polled = poll.next();
        EXPECT_TRUE(polled && polled->status == 200) << "poll " << i;
    }
    int ended = 0;
    for (auto& s : slow) {
        ended += s->ended(100ms);
    }
    EXPECT_GE(ended, 1);
}

// Bodies that stop half-way hold memory only up to the limit: the oldest give way, and a
// prompt upload is still taken whole.
TEST_F(ServerTest, HalfBodiesGiveWayAtTheMemoryLimit) {
    server_.reset();
    ServerLimits limits;
    limits.memory_limit = 512 * 1024;
    limits.body_limit = 128 * 1024;
    limits.request_deadline = 30s;
    start(limits);
    std::vector<std::unique_ptr<RawConnection>> halves;
    for (int i = 0; i < 16; ++i) {
        halves.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(halves.back()->send("POST /x HTTP/1.1\r\nContent-Length: 131072\r\n\r\n" +
                                        std::string(100 * 1024, 'h')));
    }
    // Each is read in before the next one is looked at.
    std::this_thread::sleep_for(200ms);
    RawConnection prompt(port());
    const std::string body(64 * 1024, 'p');
    ASSERT_TRUE(prompt.send("POST /x HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + body));
    const auto answer = prompt.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, body);
    int ended = 0;
    for (auto& h : halves) {
        ended += h->ended(100ms);
    }
    EXPECT_GE(ended, 10);
    EXPECT_EQ(runs_, 1);
}

// Big answers that their peers have not taken yet fill the memory limit: a request on another
// connection is still read and answered, and no answer is cut for it.
TEST_F(ServerTest, AnswersBeingTakenDoNotCostARequestItsMemory) {
    server_.reset();
    ServerLimits limits;
    limits.body_limit = 512 * 1024;
    limits.memory_limit = 1024 * 1024 + 64 * 1024;
    limits.prompt_time = 30s;  // no reader here counts slow, however late the test reads
    limits.write_timeout = 30s;
    start(limits);
    const std::string body(512 * 1024, 'a');
    std::vector<std::unique_ptr<RawConnection>> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<RawConnection>(port(), 4096));
        ASSERT_TRUE(
            readers.back()->send("POST /x HTTP/1.1\r\nContent-Length: 524288\r\n\r\n" + body));
        // Its answer has begun: the request is read, and the next one is read alone.
        pollfd begun{readers.back()->fd(), POLLIN, 0};
        ASSERT_EQ(poll(&begun, 1, 10000), 1);
    }
    RawConnection prompt(port());
    ASSERT_TRUE(prompt.send("GET /a HTTP/1.1\r\n\r\n"));
    const auto answer = prompt.next();
    EXPECT_TRUE(answer && answer->status == 200);
    for (auto& r : readers) {
        const auto whole = r->next();
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->body, body);
    }
}

// One body shared by many answers is held once: peers that do not read it yet keep their
// answers where copies of it would pass the memory limit and be cut.
TEST_F(ServerTest, ABodySharedByAnswersIsHeldOnce) {
    server_.reset();
    ServerLimits limits;
    limits.memory_limit = 3 * 1024 * 1024;
    limits.prompt_time = 0s;  // an answer not taken at once counts stalled
    limits.write_timeout = 30s;
    start(limits);
    const auto ask_all = [&](const char* path) {
        std::vector<std::unique_ptr<RawConnection>> readers;
        for (int i = 0; i < 4; ++i) {
            readers.push_back(std::make_unique<RawConnection>(port(), 4096));
            EXPECT_TRUE(readers.back()->send(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"));
            pollfd begun{readers.back()->fd(), POLLIN, 0};
            EXPECT_EQ(poll(&begun, 1, 10000), 1);
        }
        int whole = 0;
        for (auto& r : readers) {
            const auto answer = r->next();
            whole += answer && answer->body == *shared_ ? 1 : 0;
        }
        return whole;
    };
    EXPECT_LT(ask_all("/copied"), 4);  // the control: four copies do not fit
    EXPECT_EQ(ask_all("/shared"), 4);
}

TEST_F(ServerTest, AConnectionNotAdmittedIsClosedUnread) {
    server_.reset();
    std::atomic<int> asked = 0;
    std::atomic<std::uint16_t> seen_local = 0, seen_remote = 0;
    start({}, [&](std::span<const TcpPeer> peers, std::stop_token) {
        seen_local = ntohs(peers[0].local.sin_port);
        seen_remote = ntohs(peers[0].remote.sin_port);
        asked += static_cast<int>(peers.size());
        return std::vector<bool>(peers.size(), false);
    });
    RawConnection refused(port());
    ASSERT_TRUE(refused.connected());
    sockaddr_in own{};
    socklen_t length = sizeof own;
    getsockname(refused.fd(), reinterpret_cast<sockaddr*>(&own), &length);
    refused.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(refused.ended());
    EXPECT_TRUE(refused.answers().empty());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen_local, port());
    EXPECT_EQ(seen_remote, ntohs(own.sin_port));
    EXPECT_EQ(runs_, 0);
}

// Connections that wait to be accepted together are judged together, and each one's verdict
// is its own.
TEST_F(ServerTest, ConnectionsWaitingTogetherAreJudgedInOneBatch) {
    server_.reset();
    std::mutex mutex;
    std::vector<std::size_t> batches;  // guarded by mutex
    std::atomic<bool> judging = false;
    start({}, [&](std::span<const TcpPeer> peers, std::stop_token) {
        std::vector<bool> admitted;
        for (const auto& peer : peers) {
            admitted.push_back(!judging || ntohs(peer.remote.sin_port) % 2 == 0);
        }
        if (judging) {
            std::lock_guard lock(mutex);
            batches.push_back(peers.size());
        }
        return admitted;
    });
    RawConnection holder(port());
    ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\n\r\n"));
    hold_.wait_until_held();
    judging = true;
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(waiting.back()->send("GET /a HTTP/1.1\r\n\r\n"));
    }
    hold_.release();
    int admitted = 0;
    for (auto& c : waiting) {
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(c->fd(), reinterpret_cast<sockaddr*>(&own), &length);
        if (ntohs(own.sin_port) % 2 == 0) {
            const auto answer = c->next();
            EXPECT_TRUE(answer && answer->status == 200);
            ++admitted;
        } else {
            EXPECT_TRUE(c->ended());
            EXPECT_TRUE(c->answers().empty());
        }
    }
    EXPECT_EQ(runs_, 1 + admitted);
    std::lock_guard lock(mutex);
    EXPECT_EQ(batches, std::vector<std::size_t>{20});
}

// The local port of a connection's client end.
std::uint16_t own_port(const RawConnection& c) {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    getsockname(c.fd(), reinterpret_cast<sockaddr*>(&own), &length);
    return ntohs(own.sin_port);
}

// Connections that come while a verdict is awaited are taken off the kernel's queue meanwhile,
// however few a turn takes, and judged together next: each slow look-up empties the queue.
TEST_F(ServerTest, ConnectionsComingDuringALookUpAreJudgedTogetherNext) {
    server_.reset();
    ServerLimits limits;
    limits.accept_batch = 4;
    std::atomic<bool> slow = true;
    testing::ThreadHold lookup;
    struct StopFirst {
        std::unique_ptr<LoopbackHttpServer>& server;
        ~StopFirst() {
            if (server) {
                server->stop();
            }
        }
    } stop_first{server_};
    std::mutex mutex;
    std::vector<std::size_t> batches;  // guarded by mutex
    start(limits, [&](std::span<const TcpPeer> peers, std::stop_token stop) {
        if (slow.exchange(false)) {
            lookup.hold(stop);
        }
        std::lock_guard lock(mutex);
        batches.push_back(peers.size());
        return std::vector<bool>(peers.size(), true);
    });
    RawConnection first(port());
    ASSERT_TRUE(first.send("GET /first HTTP/1.1\r\n\r\n"));
    lookup.wait_until_held();
    std::vector<std::unique_ptr<RawConnection>> later;
    for (int i = 0; i < 20; ++i) {
        later.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(later.back()->send("GET /later HTTP/1.1\r\n\r\n"));
    }
    for (int turn = 0; turn < 1000 && waiting_to_be_accepted(port()) != 0; ++turn) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(waiting_to_be_accepted(port()), 0) << "left in the kernel's queue";
    lookup.release();
    const auto answer = first.next();
    EXPECT_TRUE(answer && answer->status == 200);
    for (auto& c : later) {
        const auto later_answer = c->next();
        EXPECT_TRUE(later_answer && later_answer->status == 200);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(batches, (std::vector<std::size_t>{1, 20}));
}

// A verdict that leaves out some of its batch admits only the connections it names: the rest,
// which no verdict came for, are closed unread.
TEST_F(ServerTest, AShortVerdictRefusesTheConnectionsItLeavesOut) {
    struct Case {
        const char* what;
        std::size_t verdicts;  // given, each an admission, for a batch of five
    };
    for (const auto& [what, verdicts] :
         {Case{"no verdict at all", 0}, Case{"verdicts for two of five", 2}}) {
        server_.reset();
        runs_ = 0;
        std::atomic<bool> judging = false;
        std::mutex mutex;
        std::condition_variable judged_all;
        std::size_t judged = 0;            // guarded by mutex
        std::vector<std::uint16_t> named;  // the clients' ports given a verdict; guarded by mutex
        start({}, [&](std::span<const TcpPeer> peers, std::stop_token) {
            if (!judging) {
                return std::vector<bool>(peers.size(), true);
            }
            std::lock_guard lock(mutex);
            const auto count = std::min(verdicts, peers.size());
            for (std::size_t i = 0; i < count; ++i) {
                named.push_back(ntohs(peers[i].remote.sin_port));
            }
            judged += peers.size();
            judged_all.notify_all();
            return std::vector<bool>(count, true);
        });
        RawConnection holder(port());
        ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\n\r\n")) << what;
        hold_.wait_until_held();
        judging = true;
        std::vector<std::unique_ptr<RawConnection>> batch;
        for (int i = 0; i < 5; ++i) {
            batch.push_back(std::make_unique<RawConnection>(port()));
            ASSERT_TRUE(batch.back()->send("GET /a HTTP/1.1\r\n\r\n")) << what;
        }
        hold_.release();
        ASSERT_TRUE(holder.next()) << what;
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(judged_all.wait_for(lock, 10s, [&] { return judged == 5; })) << what;
            EXPECT_EQ(named.size(), verdicts) << what << ": judged in one batch";
        }
        int admitted = 0;
        for (auto& c : batch) {
            const bool given = [&] {
                std::lock_guard lock(mutex);
                return std::find(named.begin(), named.end(), own_port(*c)) != named.end();
            }();
            if (given) {
                const auto answer = c->next();
                EXPECT_TRUE(answer && answer->status == 200) << what;
                ++admitted;
            } else {
                EXPECT_TRUE(c->ended()) << what;
                EXPECT_TRUE(c->answers().empty()) << what;
            }
        }
        EXPECT_EQ(admitted, static_cast<int>(verdicts)) << what;
        EXPECT_EQ(runs_, 1 + admitted) << what;
    }
}

// Another program connecting as fast as it is refused, with a refusal that takes its time:
// a connection already open is still answered, and the stop is still seen.
TEST_F(ServerTest, AFloodOfConnectionsHoldsUpNeitherOpenOnesNorTheStop) {
    server_.reset();
    std::atomic<bool> refusing = false;
    start({}, [&](std::span<const TcpPeer> peers, std::stop_token) {
        if (!refusing) {
            return std::vector<bool>(peers.size(), true);
        }
        std::this_thread::sleep_for(1ms);
        return std::vector<bool>(peers.size(), false);
    });
    RawConnection poll(port());
    ASSERT_TRUE(poll.send("GET /poll HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(poll.next());
    refusing = true;
    std::atomic<bool> flooding = true;
    std::vector<std::thread> flood;
    quillmark::testing::ChurnCounts counts[2];
    for (auto& c : counts) {
        flood.emplace_back([&, port = port()] {
            quillmark::testing::churn_connections(
                port, 200, [&] { return !flooding; }, c);
        });
    }
    const auto refused = [&] { return counts[0].ended + counts[1].ended; };
    // Until the flood has had a few hundred refused.
    for (int turn = 0; turn < 1000 && refused() < 400; ++turn) {
        const auto answer = poll.send("GET /poll HTTP/1.1\r\n\r\n") ? poll.next() : std::nullopt;
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "poll " << turn << " not answered";
            break;
        }
    }
    server_->stop();
    flooding = false;
    for (auto& t : flood) {
        t.join();
    }
    EXPECT_GE(refused(), 400);
}

// A look-up of new connections' owners that takes its time, as a table another account keeps
// changing would: meanwhile the open connection is answered and the stop is seen; the stop
// ends the look-up, and the connections it was judging are closed unanswered.
TEST_F(ServerTest, ASlowLookUpHoldsUpNeitherOpenOnesNorTheStop) {
    server_.reset();
    std::atomic<bool> slow = false, gave_up = false;
    testing::ThreadHold lookup;
    // However the test ends, the server stops before the hold its look-up may be in goes.
    struct StopFirst {
        std::unique_ptr<LoopbackHttpServer>& server;
        ~StopFirst() {
            if (server) {
                server->stop();
            }
        }
    } stop_first{server_};
    start({}, [&](std::span<const TcpPeer> peers, std::stop_token stop) {
        if (slow) {
            lookup.hold(stop);
            gave_up = stop.stop_requested();
        }
        return std::vector<bool>(peers.size(), true);
    });
    RawConnection poll(port());
    ASSERT_TRUE(poll.send("GET /poll HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(poll.next());
    slow = true;
    RawConnection newcomer(port());
    ASSERT_TRUE(newcomer.send("GET /new HTTP/1.1\r\n\r\n"));
    lookup.wait_until_held();
    for (int turn = 0; turn < 5; ++turn) {
        const auto answer = poll.send("GET /poll HTTP/1.1\r\n\r\n") ? poll.next() : std::nullopt;
        ASSERT_TRUE(answer && answer->status == 200) << "poll " << turn;
    }
    auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
    // A bound only to end the test when the stop waits for the look-up.
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the stop waited";
    lookup.release();
    stopped.wait();
    EXPECT_TRUE(gave_up);
    EXPECT_TRUE(newcomer.ended());
    EXPECT_TRUE(newcomer.answers().empty());
    EXPECT_EQ(runs_, 6);
}

// Other programs connecting as fast as they can, never waiting to be taken or refused: the
// queue of new connections need never run dry, yet each turn takes only its share of it and
// no more are held for a verdict than the limit, so a connection already open is answered and
// the stop is seen.
TEST_F(ServerTest, AnOpenLoopFloodOfConnectsHoldsUpNeitherOpenOnesNorTheStop) {
    server_.reset();
    ServerLimits limits;
    limits.accept_batch = 16;
    limits.unjudged_limit = 64;
    std::atomic<bool> refusing = false;
    std::atomic<std::size_t> largest = 0, refused = 0;
    start(limits, [&](std::span<const TcpPeer> peers, std::stop_token) {
        if (refusing) {
            largest = std::max(largest.load(), peers.size());
            refused += peers.size();
        }
        return std::vector<bool>(peers.size(), !refusing);
    });
    RawConnection poll(port());
    ASSERT_TRUE(poll.send("GET /poll HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(poll.next());
    RawConnection holder(port());
    ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\n\r\n"));
    hold_.wait_until_held();
    refusing = true;
    std::atomic<bool> flooding = true;
    std::atomic<long> started = 0;
    std::vector<std::thread> flood;
    for (int i = 0; i < 4; ++i) {
        flood.emplace_back([&, port = port()] {
            quillmark::testing::flood_connects(
                port, [&] { return !flooding; }, started);
        });
    }
    // Many turns' worth wait before the server may take any.
    while (waiting_to_be_accepted(port()) < 4 * static_cast<long>(limits.accept_batch)) {
        std::this_thread::sleep_for(1ms);
    }
    hold_.release();
    const auto held = holder.next();
    EXPECT_TRUE(held && held->status == 200);
    for (int turn = 0; turn < 20; ++turn) {
        const auto answer = poll.send("GET /poll HTTP/1.1\r\n\r\n") ? poll.next() : std::nullopt;
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "poll " << turn << " not answered";
            break;
        }
    }
    auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
    // A bound only to end the test when the stop is never seen.
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the stop was not seen";
    flooding = false;
    for (auto& t : flood) {
        t.join();
    }
    stopped.wait();
    EXPECT_GT(refused, 0u);
    EXPECT_LE(largest, limits.unjudged_limit);
}

}  // namespace
}  // namespace http
