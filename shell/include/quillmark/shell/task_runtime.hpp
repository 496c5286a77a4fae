#pragma once

#include <list>
#include <mutex>
#include <thread>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// One thread per task; the few tasks there are wait on the network. Destruction waits for
// every task still running.
class ThreadTasks final : public app::TaskRuntime {
  public:
    ThreadTasks() = default;
    ThreadTasks(const ThreadTasks&) = delete;
    ThreadTasks& operator=(const ThreadTasks&) = delete;
    ~ThreadTasks() override;

    void spawn(app::Task task) override;

  private:
    std::mutex mutex_;  // guards threads_
    std::list<std::thread> threads_;
};

}  // namespace quillmark::shell
