/*
 * Runs each page's numbered commands in number order, posting them through a callback.
 * PageOrderGate keeps per-page state: the next number expected, early commands held with their
 * arrival time, and up to 32 numbers given up on, with the effects later commands voided for them.
 * PageOrder guards the gate with a mutex and, once something is held, starts one watcher thread
 * that gives up on gaps whose wait has run out.
 */
#include "quillmark/shell/page_order.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace quillmark::shell {
namespace {

// How many passed-over numbers a page remembers: a request later than this many others is
// long gone.
constexpr std::size_t skipped_kept = 32;

}  // namespace

// Commands without an order, or any after release_all, run at once. For a page expecting 5: 5 runs
// along with any held 6, 7; 8 is held; 3, or a second 8, takes the late branch.
PageOrderGate::Due PageOrderGate::take(RoutedCommand command, Clock::time_point now) {
    Due due;
    if (open_ || !command.request.order) {
        due.run.push_back(std::move(command));
        return due;
    }
    const app::PageOrder& order = *command.request.order;
    Page& page = pages_[order.page];
    const std::uint64_t seq = order.seq;
    if (seq == page.next) {
        hand_on(page, std::move(command), due);
    } else if (seq > page.next && !page.held.contains(seq)) {
        page.held.emplace(seq, Held{std::move(command), now});
    } else {
        // Late, or a number seen twice. Late after a safety action that ends what it does:
        // it must not undo that safety action.
        std::uint32_t voided = 0;
        for (auto it = page.skipped.begin(); it != page.skipped.end(); ++it) {
            if (it->seq == seq) {
                voided = it->voided;
                page.skipped.erase(it);
                break;
            }
        }
        // A command that passed later voided one of this command's effects, so it is dropped
        // rather than run out of order.
        if ((voided & order.effects) != 0) {
            due.dropped.push_back(std::move(command));
        } else {
            pass(page, std::move(command), due);
        }
    }
    return due;
}

void PageOrderGate::hand_on(Page& page, RoutedCommand command, Due& due) {
    // Next follows the passed number, then held commands run while they continue it: with next 5
    // and held 6, 7, 9, passing 5 runs 6 and 7 and leaves next at 8.
    page.next = command.request.order->seq + 1;
    pass(page, std::move(command), due);
    for (auto it = page.held.begin(); it != page.held.end() && it->first == page.next;
         it = page.held.erase(it)) {
        ++page.next;
        pass(page, std::move(it->second.command), due);
    }
}

void PageOrderGate::pass(Page& page, RoutedCommand command, Due& due) {
    const app::PageOrder& order = *command.request.order;
    // A passing command adds its voids bits to every earlier number still listed as given up on,
    // which take checks if that number turns up late.
    for (Skipped& skipped : page.skipped) {
        if (skipped.seq < order.seq) {
            skipped.voided |= order.voids;
        }
    }
    due.run.push_back(std::move(command));
}

void PageOrderGate::skip_to(Page& page, std::uint64_t seq) {
    // Lists the numbers from next up to seq as given up on, at most the last 32: next 5, seq 8
    // lists 5, 6, 7; next 5, seq 105 lists 73 to 104.
    const std::uint64_t from = seq - page.next > skipped_kept ? seq - skipped_kept : page.next;
    for (std::uint64_t missing = from; missing < seq; ++missing) {
        page.skipped.push_back({missing});
    }
    while (page.skipped.size() > skipped_kept) {
        page.skipped.pop_front();
    }
    page.next = seq;
}

PageOrderGate::Due PageOrderGate::expire(Clock::time_point now) {
    Due due;
    for (auto& [id, page] : pages_) {
        // After a gap is passed over, the next one's wait may have ended too.
        while (!page.held.empty() && page.held.begin()->second.arrived + wait_ <= now) {
            // The command is moved out and its entry erased before hand_on, which drains held
            // commands from the first entry and would stop at this one.
            auto first = page.held.begin();
            RoutedCommand command = std::move(first->second.command);
            skip_to(page, first->first);
            page.held.erase(first);
            hand_on(page, std::move(command), due);
        }
    }
    return due;
}

std::optional<PageOrderGate::Clock::time_point> PageOrderGate::next_deadline() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, page] : pages_) {
        if (!page.held.empty()) {
            const auto due = page.held.begin()->second.arrived + wait_;
            if (!next || due < *next) {
                next = due;
            }
        }
    }
    return next;
}

std::vector<RoutedCommand> PageOrderGate::release_all() {
    // Opens the gate for good: take passes every later command straight through. Held commands are
    // returned page by page.
    open_ = true;
    std::vector<RoutedCommand> all;
    for (auto& [id, page] : pages_) {
        for (auto& [seq, held] : page.held) {
            all.push_back(std::move(held.command));
        }
        page.held.clear();
    }
    return all;
}

PageOrder::PageOrder(std::chrono::milliseconds wait, Post post)
    : gate_(wait), post_(std::move(post)) {}

PageOrder::~PageOrder() {
    if (watcher_.joinable()) {
        watcher_.request_stop();
        watcher_.join();
    }
}

void PageOrder::submit(RoutedCommand command) {
    PageOrderGate::Due due;
    {
        std::lock_guard lock(mutex_);
        // due outlives the lock, so dropped commands are destroyed only after it is released; run
        // commands are posted under the lock, keeping their order across callers.
        due = gate_.take(std::move(command), PageOrderGate::Clock::now());
        post_due(due);
        if (gate_.next_deadline() && !watcher_.joinable()) {
            try {
                watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });
            } catch (const std::system_error&) {
                // No thread to end the waits: nothing waits, in order still.
                auto all = gate_.release_all();
                for (auto& held : all) {
                    post_(std::move(held));
                }
            }
        }
    }
    wake_.notify_one();
}

void PageOrder::release_all() {
    std::lock_guard lock(mutex_);
    for (auto& held : gate_.release_all()) {
        post_(std::move(held));
    }
}

void PageOrder::post_due(PageOrderGate::Due& due) {
    for (auto& command : due.run) {
        post_(std::move(command));
    }
    due.run.clear();
}

void PageOrder::watch(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "quillmark-order");
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (auto next = gate_.next_deadline()) {
            // Waits until the earliest deadline, a change in it, or a stop request; with nothing
            // held, until something is.
            wake_.wait_until(lock, stop, *next, [&] { return gate_.next_deadline() != next; });
        } else {
            wake_.wait(lock, stop, [this] { return gate_.next_deadline().has_value(); });
        }
        PageOrderGate::Due due = gate_.expire(PageOrderGate::Clock::now());
        post_due(due);
        if (!due.dropped.empty()) {
            lock.unlock();
            due.dropped.clear();  // each answers as dropped, without the lock
            lock.lock();
        }
    }
}

}  // namespace quillmark::shell
