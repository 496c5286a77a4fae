#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace quillmark {

// A mutex over a value that remembers when a holder left by an exception. The mark is never
// cleared and the mutex stays usable: each user decides what a marked value means to it.
template <typename T>
class MarkedMutex {
  public:
    class Guard {
      public:
        Guard(Guard&&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_at_lock_) {
                owner_.marked_.store(true, std::memory_order_relaxed);
            }
        }

        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }
        // Whether a holder had failed before this lock was taken.
        bool marked() const { return marked_at_lock_; }

      private:
        friend class MarkedMutex;
        explicit Guard(MarkedMutex& owner)
            : owner_(owner),
              lock_(owner.mutex_),
              marked_at_lock_(owner.marked_.load(std::memory_order_relaxed)),
              exceptions_at_lock_(std::uncaught_exceptions()) {}

        MarkedMutex& owner_;
        std::unique_lock<std::mutex> lock_;
        bool marked_at_lock_;
        int exceptions_at_lock_;
    };

    explicit MarkedMutex(T value) : value_(std::move(value)) {}
    MarkedMutex(const MarkedMutex&) = delete;
    MarkedMutex& operator=(const MarkedMutex&) = delete;

    Guard lock() { return Guard(*this); }
    bool marked() const { return marked_.load(std::memory_order_relaxed); }

  private:
    std::mutex mutex_;
    std::atomic<bool> marked_{false};
    T value_;
};

}  // namespace quillmark
