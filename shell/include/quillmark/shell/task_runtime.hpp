#pragma once

#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// One thread per task; the few tasks there are wait on the network. Destruction asks them to
// stop and waits for every task still running.
class ThreadTasks final : public app::TaskRuntime {
  public:
    ThreadTasks() = default;
    ThreadTasks(const ThreadTasks&) = delete;
    ThreadTasks& operator=(const ThreadTasks&) = delete;
    ~ThreadTasks() override;

    void spawn(app::Task task) override;
    std::stop_token stopping() const override { return stop_.get_token(); }
    // Asks every task to give up; called once the program is closing.
    void request_stop() { stop_.request_stop(); }

  private:
    std::stop_source stop_;
    std::mutex mutex_;  // guards threads_
    std::list<std::thread> threads_;
};

}  // namespace quillmark::shell
