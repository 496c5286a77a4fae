#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "http/http_message.hpp"

namespace http {

// Answers on their way from other threads to the server's. Shared with every `Reply`, so an
// answer that comes after the server stopped still has somewhere to go.
class ReplyMailbox {
  public:
    struct Item {
        std::uint64_t connection;
        std::optional<HttpResponse> response;  // none: dropped unanswered
    };

    ReplyMailbox() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ReplyMailbox(const ReplyMailbox&) = delete;
    ReplyMailbox& operator=(const ReplyMailbox&) = delete;
    ~ReplyMailbox() {
        if (wake_fd_ >= 0) {
            ::close(wake_fd_);
        }
    }

    int wake_fd() const { return wake_fd_; }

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

}  // namespace http
