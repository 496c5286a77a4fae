// The server's loop under pressure: out of descriptors, many busy keep-alive clients, a flood
// of new connections, and the stop. Each turn does only its share of each kind of work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "descriptor_room.hpp"
#include "http/loopback_http_server.hpp"
#include "raw_connection.hpp"
#include "tcp_table.hpp"
#include "thread_hold.hpp"

namespace http {
namespace {

using namespace std::chrono_literals;
using testing::accepted_clients;
using testing::RawConnection;
using testing::waiting_to_be_accepted;

const std::string ping = "GET /ping HTTP/1.1\r\n\r\n";

// Answers "ok" to every request, unless `on_request` (run on the server's thread) says it has
// taken the answer on itself.
class LoopTest : public ::testing::Test {
  protected:
    using OnRequest = std::function<bool(const HttpRequest&, Reply&)>;

    void start(ServerLimits limits, LoopbackHttpServer::Admit admit = {}) {
        auto server = LoopbackHttpServer::listen(
            0, limits,
            [this](HttpRequest request, Reply reply) {
                if (request.path == "/hold") {
                    hold_.hold();
                }
                if (on_request_ && on_request_(request, reply)) {
                    return;
                }
                reply.send({200, "text/plain", {}, "ok"});
            },
            std::move(admit));
        ASSERT_TRUE(server.ok()) << server.message();
        server_ = std::move(server.value());
        server_->start();
    }
    void TearDown() override {
        hold_.release();
        lookup_.release();
        if (server_) {
            server_->stop();  // before the holds its threads may be in go
        }
    }

    std::uint16_t port() const { return server_->port(); }

    OnRequest on_request_;
    std::unique_ptr<LoopbackHttpServer> server_;
    testing::ThreadHold hold_;    // the server's thread, in a request for "/hold"
    testing::ThreadHold lookup_;  // the judging thread, where a test's `Admit` holds it
};

std::uint16_t own_port(int fd) {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
    return ntohs(own.sin_port);
}

// True once the server has ended the connection, whichever way; looks without waiting.
bool ended_now(int fd) {
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

template <typename Condition>
bool wait_for(Condition condition) {
    for (int turn = 0; turn < 10000; ++turn) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

LoopbackHttpServer::Admit admit_all() {
    return [](std::span<const TcpPeer> peers, std::stop_token) {
        return std::vector<bool>(peers.size(), true);
    };
}

// Runs `body` in a child process and gives its exit status: the child may lower its own
// descriptor limit without touching the other tests.
int in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit([&]() noexcept { return body(); }());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With every descriptor of the process taken, a new connection waits in the kernel's queue
// (the reserve is not touched for it), and is taken once descriptors come free; with just the
// reserve free, the oldest idle connection of our own makes room for it.
TEST(LoopDescriptors, AcceptingResumesOnceADescriptorComesFreeAndTheReserveStaysFree) {
    constexpr std::size_t reserve = 4;
    const int status = in_child([&] {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        const auto open_now = static_cast<rlim_t>(static_cast<std::ptrdiff_t>(files.rlim_cur) -
                                                  descriptors_to_spare(0));
        files.rlim_cur = open_now + 32;
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
            return 10;
        }
        ServerLimits limits;
        limits.descriptor_reserve = reserve;
        limits.idle_timeout = 60s;  // no connection of ours ends by itself meanwhile
        auto listening = LoopbackHttpServer::listen(
            0, limits,
            [](HttpRequest, Reply reply) {
                reply.send({200, "text/plain", {}, "ok"});
            },
            admit_all());
        if (!listening.ok()) {
            return 11;
        }
        auto& server = *listening.value();
        server.start();
        RawConnection old(server.port());
        if (!old.send(ping) || !old.next()) {
            return 12;
        }
        std::vector<int> fillers;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            fillers.push_back(fd);
        }
        const auto free_some = [&](std::size_t count) {
            for (std::size_t i = 0; i < count && !fillers.empty(); ++i) {
                close(fillers.back());
                fillers.pop_back();
            }
        };
        // One fewer than the reserve free once the new client's socket is open.
        free_some(reserve);
        RawConnection waiting(server.port());
        if (!waiting.connected() || !waiting.send(ping)) {
            return 13;
        }
        if (!wait_for([&] { return waiting_to_be_accepted(server.port()) == 1; })) {
            return 14;
        }
        // Turns go by with it in the queue.
        for (int turn = 0; turn < 2; ++turn) {
            if (!old.send(ping) || !old.next()) {
                return 15;
            }
        }
        if (waiting.next(0ms) || waiting_to_be_accepted(server.port()) != 1) {
            return 16;
        }
        // Two come free at once (one past the reserve): closed one by one, the first would
        // leave just the reserve, and the oldest idle connection would make room.
        files.rlim_cur += 2;
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
            return 10;
        }
        const auto answer = waiting.next();
        if (!answer || answer->status != 200) {
            return 17;
        }
        // The reserve is still free for the rest of the program.
        std::vector<int> reserved;
        for (std::size_t i = 0; i < reserve; ++i) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return 18;
            }
            reserved.push_back(fd);
        }
        for (const int fd : reserved) {
            close(fd);
        }
        // Just the reserve free when the next one comes: the oldest idle connection goes.
        free_some(1);
        RawConnection newcomer(server.port());
        if (!newcomer.send(ping)) {
            return 19;
        }
        const auto taken = newcomer.next();
        if (!taken || taken->status != 200) {
            return 20;
        }

        if (!old.ended() || old.was_reset()) {
            return 21;
        }
        if (!waiting.send(ping) || !waiting.next()) {
            return 22;
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "10-12: set-up; 14-16: the waiting connection was taken into the "
                            "reserve; 17: accepting never resumed; 18: the reserve was taken; "
                            "20-22: no idle connection made room";
}

// Many keep-alive clients keeping requests in flight all the time: a request on a new
// connection, and one on a kept one, is answered while they go on.
TEST_F(LoopTest, ARequestIsAnsweredWhileManyKeptConnectionsPoll) {
    start({});
    RawConnection kept(port());
    ASSERT_TRUE(kept.send(ping));
    const auto first = kept.next();
    ASSERT_TRUE(first);
    const std::size_t answer_size = first->head.size() + first->body.size();
    constexpr int threads = 4, each = 48, in_flight = 4;
    std::atomic<bool> polling = true;
    std::atomic<long> answered = 0;
    std::vector<std::thread> pollers;
    for (int t = 0; t < threads; ++t) {
        pollers.emplace_back([&, port = port()] {
            std::vector<std::unique_ptr<RawConnection>> connections;
            std::vector<pollfd> fds;
            std::vector<std::size_t> received(each, 0);
            std::string burst;
            for (int i = 0; i < in_flight; ++i) {
                burst += ping;
            }
            for (int i = 0; i < each; ++i) {
                connections.push_back(std::make_unique<RawConnection>(port));
                connections.back()->send(burst);
                fds.push_back({connections.back()->fd(), POLLIN, 0});
            }
            char buffer[64 * 1024];
            while (polling) {
                if (poll(fds.data(), fds.size(), 100) <= 0) {
                    continue;
                }
                for (int i = 0; i < each; ++i) {
                    if (!(fds[i].revents & POLLIN)) {
                        continue;
                    }
                    const ssize_t got = recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got <= 0) {
                        fds[i].fd = -1;
                        continue;
                    }
                    const auto before = received[i] / answer_size;
                    received[i] += static_cast<std::size_t>(got);
                    const auto now = received[i] / answer_size;
                    answered += static_cast<long>(now - before);
                    std::string more;
                    for (auto n = before; n < now; ++n) {
                        more += ping;
                    }
                    connections[i]->send(more);
                }
            }
        });
    }
    ASSERT_TRUE(wait_for([&] { return answered > 2000; }));
    RawConnection fresh(port());
    ASSERT_TRUE(fresh.send(ping));
    const auto fresh_answer = fresh.next();
    EXPECT_TRUE(fresh_answer && fresh_answer->status == 200);
    ASSERT_TRUE(kept.send(ping));
    const auto kept_answer = kept.next();
    EXPECT_TRUE(kept_answer && kept_answer->status == 200);
    // The pollers were served all along, not held back for them.
    const long then = answered;
    EXPECT_TRUE(wait_for([&] { return answered > then + 1000; }));
    polling = false;
    for (auto& t : pollers) {
        t.join();
    }
}

// While a look-up takes its time and others keep connecting, the server holds no more new
// connections (each a descriptor) than its limit of unjudged ones: the rest wait in the
// kernel's queue.
TEST_F(LoopTest, NoMoreNewConnectionsAreHeldThanTheUnjudgedLimit) {
    ServerLimits limits;
    limits.accept_batch = 4;
    limits.unjudged_limit = 14;  // not a whole number of turns' shares
    std::atomic<bool> slow = false;
    start(limits, [&](std::span<const TcpPeer> peers, std::stop_token stop) {
        if (slow.exchange(false)) {
            lookup_.hold(stop);
        }
        return std::vector<bool>(peers.size(), true);
    });
    RawConnection poller(port());
    ASSERT_TRUE(poller.send(ping));
    ASSERT_TRUE(poller.next());
    slow = true;
    constexpr int flood = 64;
    std::vector<std::unique_ptr<RawConnection>> newcomers;
    for (int i = 0; i < flood; ++i) {
        newcomers.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(newcomers.back()->send(ping));
    }
    lookup_.wait_until_held();
    const auto held = [&] { return accepted_clients(port()).size() - 1; };  // the poller's too
    ASSERT_TRUE(wait_for(
        [&] { return static_cast<long>(held()) + waiting_to_be_accepted(port()) == flood; }));
    // Turns go by with the rest in the queue.
    for (int turn = 0; turn < 3; ++turn) {
        ASSERT_TRUE(poller.send(ping));
        ASSERT_TRUE(poller.next());
    }
    EXPECT_GT(held(), 0u);
    EXPECT_LE(held(), limits.unjudged_limit);
    lookup_.release();
    for (auto& c : newcomers) {
        const auto answer = c->next();
        EXPECT_TRUE(answer && answer->status == 200);
    }
}

// A batch of refused connections is reset a share a turn: the turn after its verdict, an
// admitted connection of the same batch is read while most are still to be reset.
TEST_F(LoopTest, RefusedConnectionsAreResetAShareATurn) {
    ServerLimits limits;
    limits.accept_batch = 4;
    std::atomic<bool> judging = false, hold_first = false;
    std::atomic<std::uint16_t> admitted = 0;
    start(limits, [&](std::span<const TcpPeer> peers, std::stop_token stop) {
        if (hold_first.exchange(false)) {
            lookup_.hold(stop);
        }
        std::vector<bool> verdict;
        for (const auto& peer : peers) {
            verdict.push_back(!judging || ntohs(peer.remote.sin_port) == admitted);
        }
        return verdict;
    });
    constexpr int refused = 40;
    std::vector<std::unique_ptr<RawConnection>> others;
    std::atomic<int> reset_when_read = -1;
    on_request_ = [&](const HttpRequest& request, Reply&) {
        if (request.path == "/count") {
            int reset = 0;
            for (auto& c : others) {
                reset += ended_now(c->fd());
            }
            reset_when_read = reset;
        }
        return false;
    };
    RawConnection holder(port());
    ASSERT_TRUE(holder.send(ping));
    ASSERT_TRUE(holder.next());
    judging = true;
    hold_first = true;
    ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\n\r\n"));
    hold_.wait_until_held();
    for (int i = 0; i < refused; ++i) {
        others.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(others.back()->connected());
    }
    RawConnection counter(port());
    admitted = own_port(counter.fd());
    ASSERT_TRUE(counter.send("GET /count HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(wait_for([&] { return waiting_to_be_accepted(port()) == refused + 1; }));
    hold_.release();
    ASSERT_TRUE(holder.next());
    // The first share is judged (and held) alone; the rest, the counter last, are taken
    // meanwhile and judged together next.
    lookup_.wait_until_held();
    ASSERT_TRUE(wait_for([&] { return waiting_to_be_accepted(port()) == 0; }));
    lookup_.release();
    const auto counted = counter.next();
    ASSERT_TRUE(counted && counted->status == 200);
    // The first batch's share, and the first share of the second.
    EXPECT_LE(reset_when_read, static_cast<int>(2 * limits.accept_batch));
    for (auto& c : others) {
        EXPECT_TRUE(c->ended());
        EXPECT_TRUE(c->answers().empty());
    }
}

// A stop asked for while new connections wait to be accepted in the same turn: none of them
// is taken after it.
TEST_F(LoopTest, AStopIsSeenBetweenAccepts) {
    std::atomic<bool> hold_lookup = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop_seen = false, waiting_for_stop = false;  // guarded by mutex
    start({}, [&](std::span<const TcpPeer> peers, std::stop_token stop) {
        if (hold_lookup.exchange(false)) {
            lookup_.hold(stop);
            std::lock_guard lock(mutex);
            stop_seen = stop.stop_requested();
            changed.notify_all();
        }
        return std::vector<bool>(peers.size(), true);
    });
    std::vector<std::unique_ptr<RawConnection>> waiting;
    std::optional<std::size_t> taken_after_stop;
    on_request_ = [&](const HttpRequest& request, Reply&) {
        if (request.path == "/wait-for-stop") {
            std::unique_lock lock(mutex);
            waiting_for_stop = true;
            changed.notify_all();
            changed.wait(lock, [&] { return stop_seen; });
        } else if (request.path == "/count") {
            const auto accepted = accepted_clients(port());
            std::size_t taken = 0;
            for (auto& c : waiting) {
                taken += accepted.count(own_port(c->fd()));
            }
            taken_after_stop = taken;
        }
        return false;
    };
    RawConnection holder(port()), stopper(port()), counter(port());
    for (auto* c : {&holder, &stopper, &counter}) {
        ASSERT_TRUE(c->send(ping));
        ASSERT_TRUE(c->next());
    }
    // A look-up under way, which the stop ends: that is how the test learns it was asked for.
    hold_lookup = true;
    RawConnection judged(port());
    lookup_.wait_until_held();
    ASSERT_TRUE(holder.send("GET /hold HTTP/1.1\r\n\r\n"));
    hold_.wait_until_held();
    // Ready in this order for the next turn: the stopper's request, the queue, the counter's.
    ASSERT_TRUE(stopper.send("GET /wait-for-stop HTTP/1.1\r\n\r\n"));
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(port()));
    }
    ASSERT_TRUE(wait_for([&] { return waiting_to_be_accepted(port()) == 8; }));
    ASSERT_TRUE(counter.send("GET /count HTTP/1.1\r\n\r\n"));
    hold_.release();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting_for_stop; });
    }
    auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
    stopped.wait();
    ASSERT_TRUE(taken_after_stop);
    EXPECT_EQ(*taken_after_stop, 0u);
}

// At stop the listener is shut first, so that nothing new comes in while the answers already
// begun, or on their way, go out whole (but one owing more than the byte bound is cut). The
// idle connections are closed cleanly.
TEST_F(LoopTest, AStopShutsTheQueueFirstAndFinishesTheAnswersBegun) {
    ServerLimits limits;
    limits.drain_time = 30s;
    limits.drain_bytes = 4 * 1024 * 1024;
    limits.write_timeout = 30s;
    limits.prompt_time = 30s;  // the test's own reads may come late: no answer counts stalled
    const std::string big(2 * 1024 * 1024, 'b');
    const std::string too_big(8 * 1024 * 1024, 't');
    std::mutex mutex;
    std::optional<Reply> later;  // guarded by mutex
    std::condition_variable made;
    on_request_ = [&](const HttpRequest& request, Reply& reply) {
        if (request.path == "/big" || request.path == "/too-big") {
            reply.send({200, "text/plain", {}, request.path == "/big" ? big : too_big});
            return true;
        }
        if (request.path == "/later") {
            std::lock_guard lock(mutex);
            later = std::move(reply);
            made.notify_all();
            return true;
        }
        return false;
    };
    start(limits);
    RawConnection idle(port()), writing(port(), 4096), cut(port(), 4096), waiting(port());
    ASSERT_TRUE(idle.send(ping));
    ASSERT_TRUE(idle.next());
    ASSERT_TRUE(writing.send("GET /big HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(cut.send("GET /too-big HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\n\r\n"));
    for (auto* c : {&writing, &cut}) {
        pollfd begun{c->fd(), POLLIN, 0};
        ASSERT_EQ(poll(&begun, 1, 10000), 1);
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(made.wait_for(lock, 10s, [&] { return later.has_value(); }));
    }
    auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
    bool refused = false;
    for (int attempt = 0; attempt < 2000 && !refused; ++attempt) {
        RawConnection probe(port());
        refused = !probe.connected();
    }
    EXPECT_TRUE(refused) << "new connections were still queued during the drain";
    EXPECT_NE(stopped.wait_for(0s), std::future_status::ready) << "the drain did not wait";
    {
        std::lock_guard lock(mutex);
        later->send({200, "text/plain", {}, "later"});
    }
    const auto late = waiting.next();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->body, "later");
    EXPECT_NE(late->head.find("Connection: close"), std::string::npos);
    const auto whole = writing.next();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body.size(), big.size());
    EXPECT_EQ(whole->body, big);
    EXPECT_FALSE(cut.next()) << "an answer past the byte bound went out whole";
    for (auto* c : {&idle, &writing, &waiting}) {
        EXPECT_TRUE(c->ended());
        EXPECT_FALSE(c->was_reset());
    }
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace http
