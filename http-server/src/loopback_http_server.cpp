#include "http/loopback_http_server.hpp"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "admission_thread.hpp"
#include "descriptor_room.hpp"
#include "quillmark/base/os_error.hpp"
#include "reply_mailbox.hpp"

namespace http {

using Clock = std::chrono::steady_clock;

Reply::Reply(std::shared_ptr<ReplyMailbox> mailbox, std::uint64_t connection)
    : mailbox_(std::move(mailbox)), connection_(connection) {}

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

Reply::~Reply() {
    if (mailbox_) {
        mailbox_->post(connection_, std::nullopt);
    }
}

void Reply::send(HttpResponse response) {
    if (auto mailbox = std::move(mailbox_)) {
        mailbox->post(connection_, std::move(response));
    }
}

namespace {

constexpr std::uint64_t listen_id = 0;
constexpr std::uint64_t wake_id = 1;
constexpr std::uint64_t verdict_id = 2;
constexpr std::size_t read_size = 16 * 1024;
// The kernel's queue of new connections need hold only what comes between two turns: the loop
// holds the ones waiting for a verdict itself. A flood beyond it is left to try again later,
// and the queue is soon emptied when the listener closes.
constexpr int listen_queue = 128;
// Answers the peer has not taken that may wait in the kernel, unsent; the rest waits here, and
// no further request of that connection is taken until it has gone out. A peer that does not
// read holds no more than this, and one answer.
constexpr int unsent_limit = 16 * 1024;
constexpr std::chrono::milliseconds linger_time{1000};
// Out of descriptors with none of our own to let go, accepting rests this long before the
// count is made again (sooner when room may have come).
constexpr std::chrono::milliseconds descriptor_retry{100};
// While the stop waits for answers to go out, how often it looks for those no longer taken.
constexpr std::chrono::milliseconds drain_poll{10};
// The most answers delivered, deadlines acted on and refused connections reset in one turn of
// the loop: the rest wait for the next turn, so that reads and accepts are never held up long.
constexpr std::size_t reply_share = 64;
constexpr std::size_t expire_share = 64;
constexpr std::size_t reset_share = 64;
constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::string_view timed_out =
    "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The memory a string holds outside itself (a short one keeps its bytes inside).
std::size_t heap_bytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() : 0;
}

// Gives back what an emptied string still holds, when that is much.
void release(std::string& text) {
    if (text.empty() && text.capacity() > read_size) {
        std::string().swap(text);
    }
}

// The bytes written to the socket that the peer's side has not yet taken.
int untaken(int fd) {
    int bytes = 0;
    return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : 0;
}

// Each new connection held for its verdict takes a descriptor: at most half of those the
// process may open go to them.
std::size_t unjudged_room(std::size_t wanted) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        wanted = std::min<std::size_t>(wanted, files.rlim_cur / 2);
    }
    return std::max<std::size_t>(wanted, 1);
}

// Closes a connection with a reset: nothing of it stays behind, here or at the peer.
void reset(int fd) {
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

}  // namespace

class LoopbackHttpServer::Loop {
  public:
    Loop(int listen_fd, const sockaddr_in& address, const ServerLimits& limits, Handler handler,
         Admit admit)
        : listen_fd_(listen_fd),
          address_(address),
          epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
          limits_(limits),
          handler_(std::move(handler)),
          admission_(admit ? std::make_unique<AdmissionThread>(std::move(admit)) : nullptr),
          mailbox_(std::make_shared<ReplyMailbox>()),
          unjudged_limit_(unjudged_room(limits.unjudged_limit)) {}

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    ~Loop() {
        admission_.reset();
        drop_unjudged();
        mailbox_->close();
        for (auto& [id, connection] : connections_) {
            drop(connection);
        }
        close_listener();
        if (epoll_fd_ >= 0) {
            ::close(epoll_fd_);
        }
    }

    void start_admission() {
        if (admission_) {
            admission_->start();
        }
    }

    bool watching() {
        return epoll_fd_ >= 0 && mailbox_->wake_fd() >= 0 && watch(listen_fd_, listen_id) &&
               watch(mailbox_->wake_fd(), wake_id) &&
               (!admission_ || (admission_->valid() && watch(admission_->wake_fd(), verdict_id)));
    }

    // Each turn takes a bounded share of every kind of work: at most 64 ready descriptors,
    // one read each, a share of the new connections, of the answers come from other threads,
    // of the deadlines passed and of the refused connections; whatever is left makes the next
    // turn come at once. A stop is looked at on every turn (and between two accepts).
    void run() {
        epoll_event events[64];
        for (;;) {
            if (stopping_ && !draining_) {
                begin_draining();
            }
            if (draining_) {
                cut_stalled(Clock::now());
                if (Clock::now() >= drain_deadline_ || drained()) {
                    return;
                }
            }
            const int ready = epoll_wait(epoll_fd_, events, 64, next_timeout_ms());
            for (int i = 0; i < ready; ++i) {
                const auto id = events[i].data.u64;
                if (id == listen_id) {
                    accept_some();
                } else if (id == wake_id) {
                    take_replies();
                } else if (id == verdict_id) {
                    take_judged();
                } else {
                    on_event(id, events[i].events);
                }
            }
            if (!replies_.empty()) {
                deliver_replies();
            }
            if (!refused_.empty()) {
                reset_refused();
            }
            const auto now = Clock::now();
            expire(now);
            forget_closed();
            if (accepting_paused_ && (room_may_have_come_ || now >= *accepting_paused_)) {
                accepting_paused_.reset();
                update_listening();
            }
            room_may_have_come_ = false;
        }
    }

    void request_stop() {
        stopping_ = true;
        if (admission_) {
            admission_->request_stop();
        }
        mailbox_->wake();
    }

  private:
    enum class Phase {
        idle,     // between requests (or just accepted): nothing to read yet
        reading,  // a request has begun and runs against its deadline
        waiting,  // the request's answer is being made elsewhere
        writing,  // the answer is going out
        closing,  // answered for the last time: reading what the peer still sends, then closed
    };

    struct Connection {
        std::uint64_t id = 0;
        int fd = -1;  // -1 once closed; removed at the end of the loop's turn
        Phase phase = Phase::idle;
        Clock::time_point since;  // when the phase began
        // When the oldest answer the peer has not yet taken began; kept through the answers
        // to requests sent behind it.
        std::optional<Clock::time_point> answer_since;
        // When the peer last took bytes of the answer going out (or it began).
        Clock::time_point progress_at;
        // An answer was begun or on its way at the stop: the stop waits for it to go out.
        bool finishing = false;
        bool spoke = false;      // the peer has sent a byte
        bool peer_done = false;  // the peer sends nothing more
        std::string in;
        std::string out;       // what goes out first: heads, and bodies of our own
        std::string out_body;  // then the answer's body, as it came
        std::shared_ptr<const std::string> out_shared;  // or a body shared with other answers
        std::size_t out_sent = 0;                       // of the two together
        std::optional<RequestHead> head;    // the current request's, once it has arrived
        std::optional<ChunkedBody> chunks;  // its body, when it comes in chunks
        bool keep_alive = true;
        bool head_only = false;
        bool close_after = false;
        std::uint32_t events = 0;
    };

    // Nothing new is taken any more. The kernel's queue is shut first: with the listener
    // closed, new connectors are refused by the kernel at once (the few it had queued go with
    // it), so none comes in to be refused while the rest is done. The answers begun or on
    // their way go out whole within the drain time, unless one owes more than its byte bound
    // or its peer stops taking it (nothing taken for `prompt_time`): a slow reader does not
    // hold up the end. Every other connection is told it ends (a FIN) and reads nothing more,
    // and the new ones not admitted are reset a share a turn meanwhile, not in one burst.
    void begin_draining() {
        draining_ = true;
        drain_deadline_ = Clock::now() + limits_.drain_time;
        close_listener();
        for (auto* newcomers : {&judging_, &queued_}) {
            refused_.insert(refused_.end(), newcomers->fds.begin(), newcomers->fds.end());
            newcomers->clear();
        }
        for (auto& [id, c] : connections_) {
            if (c.fd < 0) {
                continue;
            }
            switch (c.phase) {
                case Phase::waiting:
                    c.keep_alive = false;  // its answer says it is the last
                    c.finishing = true;
                    break;
                case Phase::writing:
                    if (pending_size(c) - c.out_sent > limits_.drain_bytes ||
                        stalled(c, Clock::now())) {
                        evict(c);
                        break;
                    }
                    c.close_after = true;
                    c.finishing = true;
                    break;
                case Phase::idle:
                case Phase::reading:
                    end_gently(c);
                    break;
                case Phase::closing:
                    break;
            }
        }
    }

    // Tells the peer nothing more comes (a FIN behind what was sent) and reads on, dropping
    // what it sends, so that its close is a clean one.
    void end_gently(Connection& c) {
        shutdown(c.fd, SHUT_WR);
        c.phase = Phase::closing;
        c.since = Clock::now();
        std::string().swap(c.in);
        c.head.reset();
        c.chunks.reset();
        update_interest(c);
    }

    // An answer going out that its peer has taken nothing of for `prompt_time`.
    bool stalled(const Connection& c, Clock::time_point now) const {
        return c.phase == Phase::writing && now - c.progress_at >= limits_.prompt_time;
    }

    // Cuts the answers the stop no longer waits for.
    void cut_stalled(Clock::time_point now) {
        for (auto& [id, c] : connections_) {
            if (c.fd >= 0 && c.finishing && stalled(c, now)) {
                evict(c);
            }
        }
    }

    // The stop has nothing left to wait for: every answer it finishes is all in the kernel's
    // hands (closed without a reset, the socket still sends it), and every refused connection
    // is reset.
    bool drained() const {
        if (!refused_.empty()) {
            return false;
        }
        return std::none_of(connections_.begin(), connections_.end(), [](const auto& entry) {
            const auto& c = entry.second;
            return c.fd >= 0 && c.finishing &&
                   (c.phase == Phase::waiting || c.phase == Phase::writing);
        });
    }

    bool watch(int fd, std::uint64_t id) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = id;
        return epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    void forget_closed() {
        std::erase_if(connections_, [](const auto& entry) { return entry.second.fd < 0; });
    }

    // When the connection's next deadline falls; none while its answer is made elsewhere.
    std::optional<Clock::time_point> deadline(const Connection& c) const {
        std::optional<Clock::time_point> at;
        switch (c.phase) {
            case Phase::waiting:
                return std::nullopt;
            case Phase::idle:
                at = c.since + limits_.idle_timeout;
                break;
            case Phase::reading:
                at = c.since + limits_.request_deadline;
                break;
            case Phase::writing:
                break;
            case Phase::closing:
                return c.since + linger_time;
        }
        if (c.answer_since) {
            const auto answer_end = *c.answer_since + limits_.write_timeout;
            at = at ? std::min(*at, answer_end) : answer_end;
        }
        return at;
    }

    int next_timeout_ms() const {
        if (!refused_.empty() || !replies_.empty()) {
            return 0;  // the next share is done at once
        }
        std::optional<Clock::time_point> earliest = accepting_paused_;
        if (draining_) {
            earliest = std::min(drain_deadline_, Clock::now() + drain_poll);
        }
        for (const auto& [id, c] : connections_) {
            if (c.fd < 0) {
                continue;
            }
            const auto at = deadline(c);
            if (at && (!earliest || *at < *earliest)) {
                earliest = at;
            }
        }
        if (!earliest) {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*earliest - Clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    // Takes a bounded share of the new connections the kernel has queued, each turn, also while
    // a verdict is awaited: the ones taken meanwhile are judged together next, so however slow
    // a look-up, one empties the queue. The ones not admitted are reset, so a refusal costs
    // little and leaves nothing behind.
    //
    // Descriptors: a connection is taken only while more than the reserve are free in the
    // whole process (counted each turn), so the rig's save and the owner look-up always find
    // the few they open. With just the reserve free, the slowest or oldest idle connection of
    // our own makes room (when no new ones are held: a flood being judged sheds none of ours).
    // Else accepting rests, the rest waiting in the kernel's queue, until room may have come
    // (one of ours closes or turns idle, a verdict comes) or a short retry time has passed. It
    // never stops for good.
    void accept_some() {
        forget_closed();
        std::ptrdiff_t spare = descriptors_to_spare(limits_.descriptor_reserve);
        // Letting one go makes room only when the reserve is all that is free.
        if (spare == 0 && unjudged() == 0 && make_room(Holding::slow_or_idle)) {
            spare = descriptors_to_spare(limits_.descriptor_reserve);
        }
        const std::size_t turn =
            std::min(std::max<std::size_t>(limits_.accept_batch, 1),
                     static_cast<std::size_t>(std::max<std::ptrdiff_t>(spare, 0)));
        bool out_of_descriptors = turn == 0;
        for (std::size_t taken = 0; taken < turn && unjudged() < unjudged_limit_; ++taken) {
            if (stopping_) {
                return;  // the next turn drains
            }
            sockaddr_in remote{};
            socklen_t length = sizeof remote;
            const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&remote), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Another thread took the last ones between the count and the accept.
                out_of_descriptors = errno == EMFILE || errno == ENFILE;
                break;
            }
            if (!admission_) {
                take(fd);
                continue;
            }
            queued_.fds.push_back(fd);
            queued_.peers.push_back(TcpPeer{address_, remote});
        }
        if (out_of_descriptors) {
            accepting_paused_ = Clock::now() + descriptor_retry;
        }
        if (admission_) {
            hand_over();
        }
        update_listening();
    }

    // Past the limit the rest waits in the kernel's queue until a verdict makes room; out of
    // descriptors, until one comes free.
    void update_listening() {
        listen_for_connections(!draining_ && !accepting_paused_ && unjudged() < unjudged_limit_);
    }

    // The new connections held that are not (or not yet) admitted.
    std::size_t unjudged() const {
        return queued_.fds.size() + judging_.fds.size() + refused_.size();
    }

    // Gives the judge every connection accepted since its last verdict, unless it is busy.
    void hand_over() {
        if (!judging_.fds.empty() || queued_.fds.empty()) {
            return;
        }
        std::swap(judging_, queued_);
        admission_->judge(judging_.peers);
    }

    // The new connections judged: takes the ones admitted, has the next ones judged, and
    // leaves the refused ones to be reset a share a turn.
    void take_judged() {
        const auto admitted = admission_->verdict();
        if (!admitted || judging_.fds.empty()) {
            return;
        }
        for (std::size_t i = 0; i < judging_.fds.size(); ++i) {
            // A connection the verdict leaves out is refused.
            if (i < admitted->size() && (*admitted)[i]) {
                take(judging_.fds[i]);
            } else {
                refused_.push_back(judging_.fds[i]);
            }
        }
        judging_.clear();
        room_may_have_come_ = true;  // out of descriptors, ours make room only when none is held
        hand_over();
        update_listening();
    }

    // A bounded share of the refused connections each turn, so that refusing a whole queue
    // holds up neither the open connections nor a stop.
    void reset_refused() {
        const auto count = std::min(
            {refused_.size(), std::max<std::size_t>(limits_.accept_batch, 1), reset_share});
        for (std::size_t i = refused_.size() - count; i < refused_.size(); ++i) {
            reset(refused_[i]);
        }
        refused_.resize(refused_.size() - count);
        room_may_have_come_ = true;
        update_listening();
    }

    void drop_unjudged() {
        for (auto* newcomers : {&judging_, &queued_}) {
            refused_.insert(refused_.end(), newcomers->fds.begin(), newcomers->fds.end());
            newcomers->clear();
        }
        for (const int fd : refused_) {
            reset(fd);
        }
        refused_.clear();
    }

    void close_listener() {
        if (listen_fd_ >= 0) {
            ::close(listen_fd_);  // it leaves the epoll set too
            listen_fd_ = -1;
        }
    }

    void listen_for_connections(bool on) {
        if (listening_ == on || listen_fd_ < 0) {
            return;
        }
        epoll_event event{};
        event.events = on ? std::uint32_t{EPOLLIN} : 0u;
        event.data.u64 = listen_id;
        epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &event);
        listening_ = on;
    }

    void take(int fd) {
        if (connections_.size() >= limits_.max_connections && !make_room()) {
            ::close(fd);
            return;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Past the limit a write takes no more, and the socket is writable again once what
        // waits unsent is down to half of it.
        setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent_limit, sizeof unsent_limit);
        const auto id = next_id_++;
        if (!watch(fd, id)) {
            ::close(fd);
            return;
        }
        Connection& c = connections_[id];
        c.id = id;
        c.fd = fd;
        c.events = EPOLLIN;
        c.since = Clock::now();
    }

    // How readily a connection gives way, lowest first: 0, slow to send or to take its
    // answers (owing the rest of a request for `prompt_time` or more, or having taken none of
    // an answer going out for as long); 1, not yet known (just accepted, or owing for less);
    // 2, between requests with every answer taken. In each, the one owing or idle the longest
    // first. None while its first answer is being made.
    std::optional<std::pair<int, Clock::time_point>> rank(const Connection& c,
                                                          Clock::time_point now) const {
        const auto owing_since = [&](Clock::time_point since) {
            return std::pair(now - since >= limits_.prompt_time ? 0 : 1, since);
        };
        switch (c.phase) {
            case Phase::waiting:
                if (c.answer_since) {
                    return owing_since(*c.answer_since);  // pipelining behind an answer not taken
                }
                return std::nullopt;
            case Phase::closing:
                return std::pair(0, c.since);
            case Phase::reading:
                return owing_since(c.answer_since ? std::min(c.since, *c.answer_since) : c.since);
            case Phase::writing:
                // A big answer taken steadily is not slow, however long it takes.
                return owing_since(c.progress_at);
            case Phase::idle:
                break;
        }
        if (!c.spoke) {
            return owing_since(c.since);
        }
        if (c.answer_since && now - *c.answer_since >= limits_.prompt_time && untaken(c.fd) > 0) {
            return std::pair(0, *c.answer_since);
        }
        return std::pair(2, c.since);
    }

    // Forgets when the answers began once the peer has taken every one of them.
    static void note_taken(Connection& c) {
        if (c.answer_since && c.out_sent >= pending_size(c) && untaken(c.fd) == 0) {
            c.answer_since.reset();
        }
    }

    // Which connections may give way: any; holders of a request; holders of an answer their
    // peer has stopped taking; any that is known slow or idle (not one just accepted, whose
    // first request may be on its way).
    enum class Holding { anything, input, stalled_output, slow_or_idle };

    Connection* slowest(Holding holding) {
        const auto now = Clock::now();
        Connection* victim = nullptr;
        std::pair<int, Clock::time_point> victim_rank;
        for (auto& [id, c] : connections_) {
            if (c.fd < 0 || (holding == Holding::input && held_input(c) == 0) ||
                (holding == Holding::stalled_output && held_output(c) == 0)) {
                continue;
            }
            const auto r = rank(c, now);
            if (r && ((holding == Holding::stalled_output && r->first != 0) ||
                      (holding == Holding::slow_or_idle && r->first == 1))) {
                continue;
            }
            if (r && (!victim || *r < victim_rank)) {
                victim = &c;
                victim_rank = *r;
            }
        }
        return victim;
    }

    // Closes the connection that gives way most readily, to make room for a new one.
    bool make_room(Holding holding = Holding::anything) {
        Connection* victim = slowest(holding);
        if (!victim) {
            return false;
        }
        evict(*victim);
        forget_closed();
        return true;
    }

    // What a peer makes us hold by sending: a request coming in.
    static std::size_t held_input(const Connection& c) {
        return heap_bytes(c.in) + (c.chunks ? c.chunks->held() : 0);
    }
    // What we hold for a peer to take: an answer going out.
    static std::size_t held_output(const Connection& c) {
        // A shared body is held once however many connections send it: each counts its share.
        const std::size_t shared =
            c.out_shared ? c.out_shared->size() /
                               static_cast<std::size_t>(std::max(c.out_shared.use_count(), 1L))
                         : 0;
        return heap_bytes(c.out) + heap_bytes(c.out_body) + shared;
    }

    std::size_t held_by_all(bool input_only) const {
        std::size_t total = 0;
        for (const auto& [id, c] : connections_) {
            total += held_input(c) + (input_only ? 0 : held_output(c));
        }
        return total;
    }

    // Makes `wanted` more bytes of a request fit under the memory limit, the slowest holders
    // of requests giving way (perhaps the one that wants them). False when they still don't
    // fit. Answers going out are left out of this count: each connection holds at most one,
    // the peer sends nothing more until it is taken, and one taken slowly must not cost a
    // prompt peer its request (a Blackout among them).
    bool make_memory(std::size_t wanted) {
        while (held_by_all(true) + wanted > limits_.memory_limit) {
            Connection* victim = slowest(Holding::input);
            if (!victim) {
                return false;
            }
            evict(*victim);
        }
        return true;
    }

    // Past the memory limit with the answers counted too, those whose peer has stopped taking
    // them give way; one being taken, however slowly, is kept (its write time still bounds it).
    void shed_stalled_answers() {
        while (held_by_all(false) > limits_.memory_limit) {
            Connection* victim = slowest(Holding::stalled_output);
            if (!victim) {
                return;
            }
            evict(*victim);
        }
    }

    // Closes the connection. What the kernel still holds for the peer goes out after the
    // close, unless `discard`: then it goes with it, and the peer sees a reset.
    // Closes a connection that has had its time or must make room: an answer the peer has
    // not taken is not kept for it, in our memory or the kernel's.
    void evict(Connection& c) { drop(c, c.fd >= 0 && untaken(c.fd) > 0); }

    void drop(Connection& c, bool discard = false) {
        if (c.fd >= 0) {
            // Either way it also leaves the epoll set.
            discard ? reset(c.fd) : static_cast<void>(::close(c.fd));
            c.fd = -1;
            room_may_have_come_ = true;
        }
        std::string().swap(c.in);
        std::string().swap(c.out);
        std::string().swap(c.out_body);
        c.out_shared.reset();
        c.chunks.reset();
        c.head.reset();
    }

    Connection* find(std::uint64_t id) {
        const auto it = connections_.find(id);
        return it == connections_.end() || it->second.fd < 0 ? nullptr : &it->second;
    }

    void on_event(std::uint64_t id, std::uint32_t events) {
        Connection* c = find(id);
        if (!c) {
            return;
        }
        if (events & EPOLLERR) {
            drop(*c);
            return;
        }
        if (events & EPOLLOUT) {
            flush(*c);
        }
        if (c->fd < 0) {
            return;
        }
        if ((events & EPOLLIN) && (c->events & EPOLLIN)) {
            read_from(*c);
        } else if (events & EPOLLHUP) {
            drop(*c);  // gone both ways: nothing to read, nowhere to write
        }
    }

    // The most a connection's input holds; reading stops there until a request is taken off.
    std::size_t input_cap() const { return limits_.head_limit + limits_.body_limit + read_size; }

    // One read per turn of the loop, so a fast sender does not starve the others.
    void read_from(Connection& c) {
        char buffer[read_size];
        if (c.phase == Phase::closing) {
            for (;;) {
                const ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    return;
                }
                if (got <= 0) {
                    drop(c);
                    return;
                }
            }
        }
        if (!make_memory(sizeof buffer)) {
            drop(c);
            return;
        }
        if (c.fd < 0) {
            return;  // it was the one to give way
        }
        ssize_t got = 0;
        do {
            got = recv(c.fd, buffer, sizeof buffer, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (got < 0) {
            drop(c);  // reset: an answer still to come finds no one
            return;
        }
        if (got == 0) {
            // Half-closed: what came before it is still answered.
            c.peer_done = true;
        } else {
            c.spoke = true;
            if (c.phase == Phase::idle) {
                c.phase = Phase::reading;
                c.since = Clock::now();
            }
            const auto size = c.in.size() + static_cast<std::size_t>(got);
            if (size > c.in.capacity()) {
                // Grows as a string would, but never past what one request may hold.
                c.in.reserve(std::max(size, std::min(2 * c.in.capacity(), input_cap())));
            }
            c.in.append(buffer, static_cast<std::size_t>(got));
        }
        advance(c);
    }

    // Takes the next request off the connection's input once all of it is there.
    void advance(Connection& c) {
        if (c.phase != Phase::idle && c.phase != Phase::reading) {
            return;
        }
        if (c.in.empty()) {
            if (c.peer_done) {
                drop(c);
                return;
            }
            update_interest(c);
            return;
        }
        if (c.phase == Phase::idle) {
            c.phase = Phase::reading;
            c.since = Clock::now();
        }
        if (!c.head) {
            auto head = parse_request_head(c.in, limits_.head_limit);
            switch (head.status) {
                case HeadStatus::incomplete:
                    return wait_for_more(c);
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
            if (head.expects_continue && c.in.size() == head.size && !c.peer_done) {
                c.out += continue_line;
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
                    if (c.in.size() >= input_cap()) {
                        return refuse(c, 413);  // more framing than body: reading stops here
                    }
                    return wait_for_more(c);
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
                return wait_for_more(c);
            }
            request = std::move(c.head->request);
            request.body = c.in.substr(c.head->size, c.head->content_length);
            c.in.erase(0, size);
        }
        if (c.in.capacity() > 2 * read_size && c.in.size() < read_size) {
            c.in.shrink_to_fit();
        }
        c.keep_alive = c.head->keep_alive;
        c.head_only = request.method == "HEAD";
        c.head.reset();
        if (c.out_sent == 0) {
            c.out.clear();  // a "continue" not yet begun is no longer wanted
        }
        note_taken(c);
        c.phase = Phase::waiting;
        update_interest(c);
        handler_(std::move(request), Reply(mailbox_, c.id));
    }

    // The request is not all there yet: sends a "continue" it asked for, and reads on, unless
    // the peer has stopped sending.
    void wait_for_more(Connection& c) {
        if (c.peer_done) {
            drop(c);
            return;
        }
        flush(c);
    }

    void refuse(Connection& c, int status) {
        c.head_only = false;
        c.keep_alive = false;
        respond(c, text_response(status));
    }

    void respond(Connection& c, HttpResponse response) {
        if (c.out_sent == 0) {
            c.out.clear();  // a "continue" not yet begun; one begun is finished first
        }
        note_taken(c);
        if (!c.answer_since) {
            c.answer_since = Clock::now();
        }
        c.close_after = !c.keep_alive || (c.peer_done && c.in.empty());
        c.out += response_head(response, c.close_after);
        if (!c.head_only) {
            c.out_body = std::move(response.body);
            c.out_shared = std::move(response.shared_body);
        }
        c.phase = Phase::writing;
        c.progress_at = Clock::now();
        flush(c);
        if (c.fd >= 0) {
            shed_stalled_answers();
        }
    }

    void flush(Connection& c) {
        while (c.out_sent < pending_size(c)) {
            const std::size_t in_first = std::min(c.out_sent, c.out.size());
            const std::string_view body = body_of(c);
            // sendmsg only reads the bytes it is pointed at.
            iovec parts[2] = {
                {c.out.data() + in_first, c.out.size() - in_first},
                {const_cast<char*>(body.data()) + (c.out_sent - in_first),
                 body.size() - (c.out_sent - in_first)},
            };
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = 2;
            const ssize_t sent = sendmsg(c.fd, &message, MSG_NOSIGNAL);
            if (sent > 0) {
                c.out_sent += static_cast<std::size_t>(sent);
                c.progress_at = Clock::now();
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
        release(c.out);
        std::string().swap(c.out_body);
        c.out_shared.reset();
        c.out_sent = 0;
        if (c.phase != Phase::writing) {
            update_interest(c);
            return;
        }
        c.since = Clock::now();
        if (c.close_after) {
            if (c.peer_done) {
                drop(c);
                return;
            }
            // Reading on until the peer closes keeps what it still sends from resetting the
            // connection before it has read the answer.
            shutdown(c.fd, SHUT_WR);
            c.phase = Phase::closing;
            std::string().swap(c.in);
            update_interest(c);
            return;
        }
        c.phase = Phase::idle;
        room_may_have_come_ = true;
        note_taken(c);
        advance(c);  // a request sent behind this one may be there already
    }

    static std::string_view body_of(const Connection& c) {
        return c.out_shared ? std::string_view(*c.out_shared) : std::string_view(c.out_body);
    }
    static std::size_t pending_size(const Connection& c) {
        return c.out.size() + body_of(c).size();
    }

    void update_interest(Connection& c) {
        std::uint32_t wanted = 0;
        if (((c.phase == Phase::idle || c.phase == Phase::reading) && !c.peer_done) ||
            c.phase == Phase::closing) {
            wanted |= EPOLLIN;
        }
        if (c.out_sent < pending_size(c)) {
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

    void take_replies() {
        for (auto& item : mailbox_->take()) {
            replies_.push_back(std::move(item));
        }
    }

    // A share of the answers come from other threads, in the order they came.
    void deliver_replies() {
        for (std::size_t n = 0; n < reply_share && !replies_.empty(); ++n) {
            auto item = std::move(replies_.front());
            replies_.pop_front();
            Connection* c = find(item.connection);
            if (!c || c->phase != Phase::waiting) {
                continue;
            }
            if (!item.response) {
                drop(*c);
                continue;
            }
            respond(*c, std::move(*item.response));
        }
    }

    // Acts on a share of the deadlines passed; the rest are still passed next turn.
    void expire(Clock::time_point now) {
        std::size_t acted = 0;
        for (auto& [id, c] : connections_) {
            if (c.fd < 0) {
                continue;
            }
            auto at = deadline(c);
            if (!at || now < *at) {
                continue;
            }
            if (++acted > expire_share) {
                return;
            }
            if (c.answer_since && now >= *c.answer_since + limits_.write_timeout) {
                note_taken(c);
                if (c.answer_since) {
                    evict(c);  // the answer was not taken in time
                    continue;
                }
                at = deadline(c);
                if (!at || now < *at) {
                    continue;
                }
            }
            if (c.phase == Phase::reading && c.out_sent == 0 && c.out.empty()) {
                [[maybe_unused]] auto sent =
                    send(c.fd, timed_out.data(), timed_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                drop(c);
                continue;
            }
            evict(c);
        }
    }

    int listen_fd_;
    sockaddr_in address_;
    int epoll_fd_;
    ServerLimits limits_;
    Handler handler_;
    std::unique_ptr<AdmissionThread> admission_;  // none: every connection is taken
    std::shared_ptr<ReplyMailbox> mailbox_;
    std::unordered_map<std::uint64_t, Connection> connections_;
    // New connections accepted and not yet admitted, with their peers.
    struct Newcomers {
        std::vector<int> fds;
        std::vector<TcpPeer> peers;
        void clear() {
            fds.clear();
            peers.clear();
        }
    };
    Newcomers queued_;          // waiting for the judge
    Newcomers judging_;         // being judged
    std::vector<int> refused_;  // judged, and to be reset
    std::size_t unjudged_limit_;
    std::deque<ReplyMailbox::Item> replies_;  // taken from the mailbox, not yet delivered
    // Out of descriptors: accepting rests until then, or until room may have come.
    std::optional<Clock::time_point> accepting_paused_;
    // This turn a descriptor was closed, or one of ours became idle and so may make room.
    bool room_may_have_come_ = false;
    bool listening_ = true;
    std::uint64_t next_id_ = 3;
    std::atomic<bool> stopping_ = false;
    bool draining_ = false;
    Clock::time_point drain_deadline_;
};

quillmark::base::Result<std::unique_ptr<LoopbackHttpServer>> LoopbackHttpServer::listen(
    std::uint16_t port, const ServerLimits& limits, Handler handler, Admit admit) {
    const auto failed = [port](int code) {
        return quillmark::base::make_error("can't listen on 127.0.0.1:" + std::to_string(port) +
                                           ": " + quillmark::base::os_error_text(code));
    };
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return failed(errno);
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
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, listen_queue) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    std::unique_ptr<LoopbackHttpServer> server(new LoopbackHttpServer());
    server->loop_ =
        std::make_unique<Loop>(fd, address, limits, std::move(handler), std::move(admit));
    if (!server->loop_->watching()) {
        return failed(errno);
    }
    server->port_ = ntohs(address.sin_port);
    return server;
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
}

void LoopbackHttpServer::start() {
    if (thread_.joinable() || !loop_) {
        return;
    }
    // Either may throw, before anything runs: a server that cannot judge never accepts.
    loop_->start_admission();
    thread_ = std::thread([loop = loop_.get()] {
        pthread_setname_np(pthread_self(), "quillmark-http");
        loop->run();
    });
}

void LoopbackHttpServer::stop() {
    if (!loop_) {
        return;
    }
    loop_->request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    loop_.reset();  // closes the listener and every connection
}

}  // namespace http
