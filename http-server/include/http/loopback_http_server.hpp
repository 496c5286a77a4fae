#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "http/http_message.hpp"
#include "http/peer_owner.hpp"
#include "quillmark/base/result.hpp"

namespace http {

struct ServerLimits {
    // From a request's first byte to its last: a slower one is dropped.
    std::chrono::milliseconds request_deadline{2000};
    // A keep-alive connection with nothing to read is closed after this.
    std::chrono::milliseconds idle_timeout{5000};
    // An answer must be taken by the peer in this time, counted from when it began; answers
    // to requests sent behind it do not start the count again.
    std::chrono::milliseconds write_timeout{5000};
    std::size_t head_limit = 16 * 1024;
    std::size_t body_limit = 1024 * 1024;
    // Beyond this many open connections the slowest one makes room for a new one. Far above
    // what the pages of one user keep open, so that a fresh connection (a Blackout) never has
    // to wait for one to close; the descriptors left free bound it too.
    std::size_t max_connections = 1024;
    // The bytes all connections together may hold (requests coming in, answers going out).
    // Past it the slowest holder of a request gives way to a read; answers, which we made and
    // which are one a connection, make room only by closing connections whose peer has stopped
    // taking them. At least one request's head and body.
    std::size_t memory_limit = 32 * 1024 * 1024;
    // A connection that has owed the rest of a request, or has taken none of its answer, for
    // less than this is not yet counted slow (nor is one just accepted that has sent nothing).
    std::chrono::milliseconds prompt_time{250};
    // New connections taken per turn of the loop (one at the least); the rest wait in the
    // kernel's queue.
    std::size_t accept_batch = 512;
    // New connections held at once without being admitted (waiting to be judged, being judged,
    // or refused and waiting to be reset); the rest wait in the kernel's queue. At most half of
    // the descriptors the process may open.
    std::size_t unjudged_limit = 4096;
    // Descriptors always left free for the rest of the program: connections are taken only
    // while more than these are free, so a save still opens its files.
    std::size_t descriptor_reserve = 16;
    // At stop, how long the answers already begun (or on their way) may still take to go out
    // whole, and how many of their bytes may still be owed: an answer owing more is cut.
    std::chrono::milliseconds drain_time{1500};
    std::size_t drain_bytes = 8 * 1024 * 1024;
};

class ReplyMailbox;

// The one answer to a request, from any thread. Dropped unsent, it closes the connection.
class Reply {
  public:
    Reply(std::shared_ptr<ReplyMailbox> mailbox, std::uint64_t connection);
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void send(HttpResponse response);

  private:
    std::shared_ptr<ReplyMailbox> mailbox_;
    std::uint64_t connection_ = 0;
};

// An HTTP/1.1 server on 127.0.0.1 run by one thread over epoll: requests are read as they
// trickle in, each against its deadline, so no connection can hold up another; answers come
// back through `Reply` from whichever thread made them and are written without blocking.
// One request per connection is handled at a time, in order, and none while the answers
// before it wait unsent. Each turn of the loop takes a bounded share of the new connections,
// also while a verdict is awaited, and all those taken meanwhile are judged together next, on
// another thread: however fast others connect and however long a verdict takes, the open ones
// are served, a stop is seen, and the kernel's queue is emptied between two verdicts.
class LoopbackHttpServer {
  public:
    // Called on the server's thread for every complete request within the limits.
    using Handler = std::function<void(HttpRequest, Reply)>;
    // Called for each batch of new connections before any takes a slot or memory, on a thread
    // of the server's own so that the loop goes on meanwhile: one verdict per connection, in
    // order; false (or none) closes it. The next batch, every connection taken meanwhile, is
    // handed over once the verdict is given. At a stop the token is set: a look-up under way
    // should give up and refuse.
    using Admit = std::function<std::vector<bool>(std::span<const TcpPeer>, std::stop_token)>;

    // Listens on 127.0.0.1:`port` (0: the system chooses), not sharing the port with anyone.
    static quillmark::base::Result<std::unique_ptr<LoopbackHttpServer>> listen(
        std::uint16_t port, const ServerLimits& limits, Handler handler, Admit admit = {});

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    std::uint16_t port() const { return port_; }
    // Starts the server's threads (its loop's and, with an `Admit`, the one that judges new
    // connections); throws std::system_error when one cannot be made.
    void start();
    // Takes nothing new (the listener closes first), finishes the answers begun or on their
    // way within `drain_time` (cutting one whose peer stops taking it), and closes the other
    // connections gently: each is told it ends (a FIN), and the new ones not yet admitted are
    // refused a share a turn. Waits for the thread.
    void stop();

  private:
    class Loop;
    LoopbackHttpServer() = default;

    std::unique_ptr<Loop> loop_;
    std::thread thread_;
    std::uint16_t port_ = 0;
};

}  // namespace http
