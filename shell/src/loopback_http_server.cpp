#include "loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillmark::shell {

using Clock = std::chrono::steady_clock;

// Answers on their way from other threads to the server's. Shared with every `Reply`, so an
// answer that comes after the server stopped still has somewhere to go.
class ReplyMailbox {
  public:
    // One answer for one connection id; the loop ignores ids that are gone or not waiting.
    struct Item {
        std::uint64_t connection;
        std::optional<HttpResponse> response;  // none: dropped unanswered
    };

    // The nonblocking eventfd lets a wake never block and lets take's read return at once when
    // nothing is pending. If it can't be made, the fd is -1, which watching reports.
    ReplyMailbox() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ReplyMailbox(const ReplyMailbox&) = delete;
    ReplyMailbox& operator=(const ReplyMailbox&) = delete;
    ~ReplyMailbox() {
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
        }
    }

    int wake_fd() const { return wake_fd_; }

    // The wake comes after the lock is released, so the loop thread never waits on this mutex
    // while being woken.
    void post(std::uint64_t connection, std::optional<HttpResponse> response) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return;
            }
            items_.push_back({connection, std::move(response)});
        }
        wake();
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
    }

    // Reading the counter before swapping never loses an item. A post that lands after the swap
    // has already raised the counter again, so the loop wakes once more.
    std::vector<Item> take() {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(wake_fd_, &count, sizeof count);
        std::vector<Item> items;
        std::lock_guard lock(mutex_);
        items.swap(items_);
        return items;
    }

    // Later answers are dropped as they come.
    void close() {
        std::vector<Item> dropped;
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(items_);
    }

  private:
    int wake_fd_;
    std::mutex mutex_;  // guards the two below
    std::vector<Item> items_;
    bool closed_ = false;
};

Reply::Reply(std::shared_ptr<ReplyMailbox> mailbox, std::uint64_t connection)
    : mailbox_(std::move(mailbox)), connection_(connection) {}

// Overwriting a Reply that still had a connection drops that connection, as destroying it would.
Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        if (mailbox_) {
            mailbox_->post(connection_, std::nullopt);
        }
        mailbox_ = std::move(other.mailbox_);
        connection_ = other.connection_;
    }
    return *this;
}

// A Reply that was never sent closes its connection unanswered rather than leaving it waiting.
Reply::~Reply() {
    if (mailbox_) {
        mailbox_->post(connection_, std::nullopt);
    }
}

// Moving the mailbox out makes a second send, and the later destructor, post nothing.
void Reply::send(HttpResponse response) {
    if (auto mailbox = std::move(mailbox_)) {
        mailbox->post(connection_, std::move(response));
    }
}

namespace {

// Ids 0 and 1 mark the listener and the wake fd in epoll events; connections are numbered from 2.
constexpr std::uint64_t listen_id = 0;
constexpr std::uint64_t wake_id = 1;
constexpr std::size_t read_size = 16 * 1024;
// How long a connection closing after its last answer keeps reading before it is closed.
constexpr std::chrono::milliseconds linger_time{1000};
// At stop, how long answers already on their way may still take to go out.
constexpr std::chrono::milliseconds stop_grace{200};
// Written raw, so a timeout needs no formatting.
constexpr std::string_view timed_out =
    "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

class LoopbackHttpServer::Loop {
  public:
    // epoll_create1 may fail and leave -1; watching checks it.
    Loop(int listen_fd, const ServerLimits& limits, Handler handler)
        : listen_fd_(listen_fd),
          epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
          limits_(limits),
          handler_(std::move(handler)),
          mailbox_(std::make_shared<ReplyMailbox>()) {}

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The mailbox is closed first, because Replies share it and may post after the loop is gone.
    ~Loop() {
        mailbox_->close();
        for (auto& [id, connection] : connections_) {
            ::close(connection.fd);
        }
        ::close(listen_fd_);
        if (epoll_fd_ >= 0) {
            ::close(epoll_fd_);
        }
    }

    // True only when both descriptors exist and the listener and wake fd were both added.
    bool watching() {
        return epoll_fd_ >= 0 && mailbox_->wake_fd() >= 0 && watch(listen_fd_, listen_id) &&
               watch(mailbox_->wake_fd(), wake_id);
    }

    // Each turn checks for stop, waits for events or the nearest deadline, handles them, expires
    // overdue connections, and only then erases closed entries. drop only marks an entry closed,
    // so references held during the turn stay valid.
    void run() {
        epoll_event events[64];
        for (;;) {
            if (stopping_ && !draining_) {
                begin_draining();
            }
            // Draining ends when the grace time runs out or when no connection is waiting or
            // writing, whichever comes first.
            if (draining_ && (Clock::now() >= drain_deadline_ || !answers_outstanding())) {
                return;
            }
            // An interrupted wait returns -1, so the loop skips straight to expiry.
            const int ready = epoll_wait(epoll_fd_, events, 64, next_timeout_ms());
            for (int i = 0; i < ready; ++i) {
                const auto id = events[i].data.u64;
                if (id == listen_id) {
                    accept_all();
                } else if (id == wake_id) {
                    deliver_replies();
                } else {
                    on_event(id, events[i].events);
                }
            }
            expire(Clock::now());
            std::erase_if(connections_, [](const auto& entry) { return entry.second.fd < 0; });
        }
    }

    void request_stop() {
        // Called from another thread; the wake makes epoll_wait return so the loop sees the flag.
        stopping_ = true;
        mailbox_->wake();
    }

  private:
    // Nothing new is taken any more: only answers already on their way still go out, within
    // the grace time.
    void begin_draining() {
        draining_ = true;
        drain_deadline_ = Clock::now() + stop_grace;
        // Leaving the listener out means no new connection is accepted while draining.
        epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
        for (auto& [id, c] : connections_) {
            if (c.phase != Phase::waiting && c.phase != Phase::writing) {
                drop(c);
            }
        }
    }

    bool answers_outstanding() const {
        return std::any_of(connections_.begin(), connections_.end(), [](const auto& entry) {
            const auto& c = entry.second;
            return c.fd >= 0 && (c.phase == Phase::waiting || c.phase == Phase::writing);
        });
    }

    enum class Phase {
        idle,     // between requests: nothing to read yet
        reading,  // a request has begun and runs against its deadline
        waiting,  // the request's answer is being made elsewhere
        writing,  // the answer is going out
        closing,  // answered for the last time: reading what the peer still sends, then closed
    };

    struct Connection {
        std::uint64_t id = 0;
        int fd = -1;  // -1 once closed; removed at the end of the loop's turn
        Phase phase = Phase::idle;
        Clock::time_point deadline;
        std::string in;
        std::string out;
        std::size_t out_sent = 0;
        std::optional<RequestHead> head;    // the current request's, once it has arrived
        std::optional<ChunkedBody> chunks;  // its body, when it comes in chunks
        bool keep_alive = true;
        bool head_only = false;
        bool close_after = false;
        std::uint32_t events = 0;
    };

    // Level-triggered: epoll reports again each turn while data stays unread.
    bool watch(int fd, std::uint64_t id) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = id;
        return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    // Finds the nearest deadline among open connections not waiting, plus the drain deadline, and
    // returns -1 to block when there is none.
    int next_timeout_ms() const {
        std::optional<Clock::time_point> earliest;
        if (draining_) {
            earliest = drain_deadline_;
        }
        for (const auto& [id, c] : connections_) {
            if (c.fd >= 0 && c.phase != Phase::waiting && (!earliest || c.deadline < *earliest)) {
                earliest = c.deadline;
            }
        }
        if (!earliest) {
            return -1;
        }
        // Rounding up keeps the wait from ending just before a deadline: 0.3 ms left becomes 1 ms,
        // not a repeated 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*earliest - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    // Accepts until the nonblocking listener has no more pending connections.
    void accept_all() {
        for (;;) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Out of descriptors: make room, or the listener would wake us for ever.
                if ((errno == EMFILE || errno == ENFILE) && make_room()) {
                    continue;
                }
                return;
            }
            // At the limit, one connection is evicted; if none can be, the new one is closed at
            // once.
            if (connections_.size() >= limits_.max_connections && !make_room()) {
                ::close(fd);
                continue;
            }
            const int one = 1;
            // Small answers go out without waiting on Nagle's algorithm.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const auto id = next_id_++;
            if (!watch(fd, id)) {
                ::close(fd);
                continue;
            }
            Connection& c = connections_[id];
            c.id = id;
            c.fd = fd;
            c.events = EPOLLIN;
            c.deadline = Clock::now() + limits_.idle_timeout;
        }
    }

    // Closes the connection that costs the page least: an idle one first, then the one
    // nearest its deadline. Never one whose answer is on its way.
    bool make_room() {
        Connection* victim = nullptr;
        const auto rank = [](const Connection& c) {
            // Pairs compare in order, so any idle connection ranks below any reading or closing
            // one, and ties go to the earlier deadline.
            return std::pair(c.phase == Phase::idle ? 0 : 1, c.deadline);
        };
        for (auto& [id, c] : connections_) {
            if (c.fd < 0 || c.phase == Phase::waiting || c.phase == Phase::writing) {
                continue;
            }
            if (!victim || rank(c) < rank(*victim)) {
                victim = &c;
            }
        }
        if (!victim) {
            return false;
        }
        drop(*victim);
        // Erased now so that connections_.size() in accept_all counts the freed slot.
        std::erase_if(connections_, [](const auto& entry) { return entry.second.fd < 0; });
        return true;
    }

    void drop(Connection& c) {
        // The entry stays in the map until the end of the turn.
        if (c.fd >= 0) {
            ::close(c.fd);  // also leaves the epoll set
            c.fd = -1;
        }
    }

    Connection* find(std::uint64_t id) {
        const auto it = connections_.find(id);
        // Closed entries count as gone.
        return it == connections_.end() || it->second.fd < 0 ? nullptr : &it->second;
    }

    void on_event(std::uint64_t id, std::uint32_t events) {
        Connection* c = find(id);
        if (!c) {
            return;
        }
        // EPOLLOUT is flushed before reading, and reading is skipped if the flush dropped the
        // connection. EPOLLHUP leads to a recv of 0, which drops the connection.
        if (events & EPOLLERR) {
            drop(*c);
            return;
        }
        if (events & EPOLLOUT) {
            flush(*c);
        }
        if (c->fd >= 0 && (events & (EPOLLIN | EPOLLHUP))) {
            read_from(*c);
        }
    }

    // The most a connection's input holds; reading stops there until a request is taken off.
    std::size_t input_cap() const { return limits_.head_limit + limits_.body_limit + read_size; }

    void read_from(Connection& c) {
        char buffer[read_size];
        while (c.in.size() < input_cap()) {
            const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                // While closing, whatever the peer still sends is read and thrown away.
                if (c.phase == Phase::closing) {
                    continue;
                }
                if (c.phase == Phase::idle) {
                    c.phase = Phase::reading;
                    c.deadline = Clock::now() + limits_.request_deadline;
                }
                c.in.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            }
            // recv of 0 or a hard error ends the connection.
            drop(c);  // the peer went away; an answer still to come finds no one
            return;
        }
        advance(c);
    }

    // Takes the next request off the connection's input once all of it is there.
    void advance(Connection& c) {
        // Waiting, writing and closing connections take no new request, so pipelined requests wait
        // in the input.
        if (c.phase != Phase::idle && c.phase != Phase::reading) {
            return;
        }
        const auto now = Clock::now();
        if (c.in.empty()) {
            c.phase = Phase::idle;
            c.deadline = now + limits_.idle_timeout;
            update_interest(c);
            return;
        }
        if (c.phase == Phase::idle) {
            c.phase = Phase::reading;
            c.deadline = now + limits_.request_deadline;
        }
        if (!c.head) {
            auto head = parse_request_head(c.in, limits_.head_limit);
            switch (head.status) {
                case HeadStatus::incomplete:
                    update_interest(c);
                    return;
                case HeadStatus::bad_request:
                    return refuse(c, 400);
                case HeadStatus::too_large:
                    return refuse(c, 431);
                case HeadStatus::unsupported:
                    return refuse(c, 501);
                case HeadStatus::complete:
                    break;
            }
            if (head.content_length > limits_.body_limit) {
                return refuse(c, 413);
            }
            // A 100 Continue is sent only when no body byte has arrived yet.
            if (head.expects_continue && c.in.size() == head.size) {
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
            }
            if (head.chunked) {
                c.chunks.emplace(limits_.body_limit);
            }
            c.head = std::move(head);
        }
        HttpRequest request;
        if (c.chunks) {
            switch (c.chunks->read(std::string_view(c.in).substr(c.head->size))) {
                case ChunkedBody::Status::incomplete:
                    // When the input is full and the body still incomplete, no more can be read,
                    // so the request is refused.
                    if (c.in.size() >= input_cap()) {
                        return refuse(c, 413);  // more framing than body: reading stops here
                    }
                    // Sends any 100 Continue queued above while the body is still coming.
                    flush(c);
                    return;
                case ChunkedBody::Status::bad:
                    return refuse(c, 400);
                case ChunkedBody::Status::too_large:
                    return refuse(c, 413);
                case ChunkedBody::Status::complete:
                    break;
            }
            request = std::move(c.head->request);
            request.body = c.chunks->take();
            c.in.erase(0, c.head->size + c.chunks->size());
            c.chunks.reset();
        } else {
            const std::size_t size = c.head->size + c.head->content_length;
            if (c.in.size() < size) {
                flush(c);
                return;
            }
            request = std::move(c.head->request);
            request.body = c.in.substr(c.head->size, c.head->content_length);
            c.in.erase(0, size);
        }
        // The head's keep-alive choice decides whether this answer ends the connection.
        c.keep_alive = c.head->keep_alive;
        c.head_only = request.method == "HEAD";
        c.head.reset();
        c.out.clear();  // a "continue" not yet sent is no longer wanted
        c.out_sent = 0;
        // Waiting drops read interest and takes the connection out of timeouts until an answer
        // arrives. The handler runs on this thread, and even an answer it sends at once comes back
        // through the mailbox on a later turn.
        c.phase = Phase::waiting;
        update_interest(c);
        handler_(std::move(request), Reply(mailbox_, c.id));
    }

    void refuse(Connection& c, int status) {
        // Error bodies go out even to HEAD, and the connection closes after them.
        c.head_only = false;
        c.keep_alive = false;
        respond(c, text_response(status));
    }

    void respond(Connection& c, const HttpResponse& response) {
        c.close_after = !c.keep_alive;
        c.out += format_response(response, c.head_only, c.close_after);
        c.phase = Phase::writing;
        c.deadline = Clock::now() + limits_.write_timeout;
        flush(c);
    }

    // After a full write, a connection that isn't writing just keeps its phase (a 100 Continue,
    // for instance). While draining, it is closed. With close_after, it half-closes and lingers.
    // Otherwise it turns idle and looks for the next request.
    void flush(Connection& c) {
        while (c.out_sent < c.out.size()) {
            const ssize_t sent =
                send(c.fd, c.out.data() + c.out_sent, c.out.size() - c.out_sent, MSG_NOSIGNAL);
            if (sent > 0) {
                c.out_sent += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                update_interest(c);
                return;
            }
            drop(c);
            return;
        }
        c.out.clear();
        c.out_sent = 0;
        if (c.phase != Phase::writing) {
            update_interest(c);
            return;
        }
        if (draining_) {
            drop(c);
            return;
        }
        if (c.close_after) {
            // Reading on until the peer closes keeps what it still sends from resetting the
            // connection before it has read the answer.
            shutdown(c.fd, SHUT_WR);
            c.phase = Phase::closing;
            c.in.clear();
            c.deadline = Clock::now() + linger_time;
            update_interest(c);
            return;
        }
        c.phase = Phase::idle;
        advance(c);  // a request sent behind this one may be there already
    }

    // epoll is touched only when the wanted mask changes; a failed change closes the connection.
    void update_interest(Connection& c) {
        std::uint32_t wanted = 0;
        if (c.phase == Phase::idle || c.phase == Phase::reading || c.phase == Phase::closing) {
            wanted |= EPOLLIN;
        }
        if (c.out_sent < c.out.size()) {
            wanted |= EPOLLOUT;
        }
        if (wanted == c.events) {
            return;
        }
        epoll_event event{};
        event.events = wanted;
        event.data.u64 = c.id;
        if (epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &event) != 0) {
            drop(c);
            return;
        }
        c.events = wanted;
    }

    void deliver_replies() {
        for (auto& item : mailbox_->take()) {
            Connection* c = find(item.connection);
            // An answer for a connection that was closed, or is not waiting, is discarded.
            if (!c || c->phase != Phase::waiting) {
                continue;
            }
            // An empty item means the Reply was given up, so the connection closes unanswered.
            if (!item.response) {
                drop(*c);
                continue;
            }
            respond(*c, *item.response);
        }
    }

    void expire(Clock::time_point now) {
        for (auto& [id, c] : connections_) {
            // Waiting connections have no deadline: their answer may take as long as it needs.
            if (c.fd < 0 || c.phase == Phase::waiting || now < c.deadline) {
                continue;
            }
            if (c.phase == Phase::reading) {
                // Only a connection partway through a request is told it timed out. This send is
                // best-effort, nonblocking and unchecked, since the connection closes right after.
                [[maybe_unused]] auto sent =
                    send(c.fd, timed_out.data(), timed_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            drop(c);
        }
    }

    int listen_fd_;
    int epoll_fd_;
    ServerLimits limits_;
    Handler handler_;
    std::shared_ptr<ReplyMailbox> mailbox_;
    std::unordered_map<std::uint64_t, Connection> connections_;
    std::uint64_t next_id_ = 2;
    // Atomic because request_stop sets it from another thread.
    std::atomic<bool> stopping_ = false;
    bool draining_ = false;
    Clock::time_point drain_deadline_;
};

varnel::model::Result<std::unique_ptr<LoopbackHttpServer>> LoopbackHttpServer::listen(
    std::uint16_t port, const ServerLimits& limits, Handler handler) {
    const auto failed =
        varnel::model::make_error("can't listen on 127.0.0.1:" + std::to_string(port));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return failed;
    }
    // Lets a restarted program take its port back from connections the old one left behind;
    // on Linux it never lets two sockets listen on one port (SO_REUSEPORT would).
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // getsockname reads back the port actually bound, which differs from the argument when port is
    // 0 and the system chooses one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return failed;
    }
    std::unique_ptr<LoopbackHttpServer> server(new LoopbackHttpServer());
    server->loop_ = std::make_unique<Loop>(fd, limits, std::move(handler));
    if (!server->loop_->watching()) {
        // Returning here destroys the server, whose destructor frees the loop and with it the
        // listener.
        return failed;
    }
    server->port_ = ntohs(address.sin_port);
    return server;
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
}

void LoopbackHttpServer::start() {
    // A second start, or a start after stop, does nothing.
    if (thread_.joinable() || !loop_) {
        return;
    }
    // The raw pointer stays valid because stop joins the thread before freeing the loop.
    thread_ = std::thread([loop = loop_.get()] {
        pthread_setname_np(pthread_self(), "quillmark-http");
        loop->run();
    });
}

void LoopbackHttpServer::stop() {
    if (!loop_) {
        return;
    }
    // The flag and wake come first, and joining waits out the grace time. After a stop without a
    // start there is no thread, and the loop is freed without running; a second stop returns
    // early.
    loop_->request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    loop_.reset();  // closes the listener and every connection
}

}  // namespace quillmark::shell
