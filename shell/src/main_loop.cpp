#include "quillmark/shell/main_loop.hpp"

#include <utility>

namespace quillmark::shell {

bool QueueLoop::post(app::Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!ended_) {
            queue_.push_back(std::move(task));
            wake_.notify_one();
            return true;
        }
    }
    return false;  // `task` is destroyed here, outside the lock
}

void QueueLoop::run() {
    for (;;) {
        app::Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return ended_ || finishing_ || !queue_.empty(); });
            if (!ended_ && queue_.empty()) {
                ended_ = true;  // finished: nothing was left to run
            }
            if (ended_) {
                break;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
    // Dropped tasks may answer their commands as they go; do that without the lock.
    std::deque<app::Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
    }
}

void QueueLoop::finish() {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    wake_.notify_one();
}

void QueueLoop::quit() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    wake_.notify_one();
}

}  // namespace quillmark::shell
