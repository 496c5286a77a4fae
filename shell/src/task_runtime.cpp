#include "quillmark/shell/task_runtime.hpp"

namespace quillmark::shell {

void ThreadTasks::spawn(app::Task task) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([task = std::move(task)]() mutable { task(); });
}

ThreadTasks::~ThreadTasks() {
    request_stop();
    std::list<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace quillmark::shell
