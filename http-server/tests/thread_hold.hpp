#pragma once

// Holds a thread (the server's, in a request handler) until the test lets it go, so that the
// server does nothing else meanwhile: connections wait in the kernel's queue.

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace http::testing {

class ThreadHold {
  public:
    // On the thread to hold: returns once released.
    void hold() {
        std::unique_lock lock(mutex_);
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
    }
    // As `hold`, but a stop lets it go too.
    void hold(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return !holding_; });
    }
    void wait_until_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holding_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool holding_ = false;  // guarded by mutex_
};

}  // namespace http::testing
