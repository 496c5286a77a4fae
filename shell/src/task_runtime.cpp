#include "quillmark/shell/task_runtime.hpp"

#include <system_error>
#include <thread>

namespace quillmark::shell {

void ThreadTasks::spawn(app::Task task) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    try {
        // Detached: the thread is released as soon as its task returns, not when the runtime
        // ends. The count keeps the runtime alive until then.
        std::thread([this, task = std::move(task)]() mutable {
            task();
            finished();
        }).detach();
    } catch (const std::system_error&) {
        finished();
    }
}

void ThreadTasks::finished() {
    // Notified under the lock: once the count is seen at zero the runtime may be gone.
    std::lock_guard lock(mutex_);
    if (--running_ == 0) {
        idle_.notify_all();
    }
}

void ThreadTasks::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

ThreadTasks::~ThreadTasks() {
    request_stop();
    wait_idle();
}

}  // namespace quillmark::shell
