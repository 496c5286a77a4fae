#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// A command on its way to the commands' loop, with the window whose page sent it.
struct RoutedCommand {
    std::string window;
    app::Request request;
};

// Keeps each page's commands in that page's order, whatever order their transport delivered
// them in (HTTP connections overtake each other). A command that comes ahead of one its page
// sent before it waits for that one, at most `wait` from its arrival; then the missing ones
// are taken as failed on their way and skipped. One of those that comes after all is late:
// it is dropped when a safety action sent after it was handed on meanwhile and ends what it
// does (their `PageOrder` effects and voids), and handed on out of its place otherwise.
// Commands without a page order pass at once. Single-threaded: `PageOrder` below locks it.
class PageOrderGate {
  public:
    using Clock = std::chrono::steady_clock;

    // What is due: the commands to hand on, in order, and those dropped (their requests
    // answer as dropped unanswered when they go).
    struct Due {
        std::vector<RoutedCommand> run;
        std::vector<RoutedCommand> dropped;
    };

    explicit PageOrderGate(std::chrono::milliseconds wait) : wait_(wait) {}

    Due take(RoutedCommand command, Clock::time_point now);
    // The commands whose wait for the ones before them ended by `now`.
    Due expire(Clock::time_point now);
    // When the next wait ends; none while nothing waits.
    std::optional<Clock::time_point> next_deadline() const;
    // Everything held, in each page's order; from now on every command passes at once.
    std::vector<RoutedCommand> release_all();

  private:
    struct Held {
        RoutedCommand command;
        Clock::time_point arrived;
    };
    // A number passed over; what the safety actions handed on after it end.
    struct Skipped {
        std::uint64_t seq;
        std::uint32_t voided = 0;
    };
    struct Page {
        std::uint64_t next = 1;  // the number to hand on next
        std::map<std::uint64_t, Held> held;
        std::deque<Skipped> skipped;  // ascending, the latest few only
    };

    // Hands on `command` (the page's next) and then every held one that follows it.
    void hand_on(Page& page, RoutedCommand command, Due& due);
    void pass(Page& page, RoutedCommand command, Due& due);
    void skip_to(Page& page, std::uint64_t seq);

    std::chrono::milliseconds wait_;
    std::map<std::string, Page> pages_;
    bool open_ = false;
};

// The gate for the threads that receive commands: it hands what is due to `post` in order,
// and a thread of its own ends the waits on time.
class PageOrder {
  public:
    using Post = std::function<void(RoutedCommand)>;

    PageOrder(std::chrono::milliseconds wait, Post post);
    PageOrder(const PageOrder&) = delete;
    PageOrder& operator=(const PageOrder&) = delete;
    ~PageOrder();

    // Any thread.
    void submit(RoutedCommand command);
    // Any thread: hands on everything held, in order, and lets every later command through.
    void release_all();

  private:
    void watch(std::stop_token stop);
    // With `mutex_` held: posts what is due; the dropped go after the lock is released.
    void post_due(PageOrderGate::Due& due);

    std::mutex mutex_;  // guards gate_ and the start of watcher_; held while posting
    std::condition_variable_any wake_;
    PageOrderGate gate_;
    Post post_;
    std::jthread watcher_;  // started the first time a command waits
};

}  // namespace quillmark::shell
