#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// One thread per task; the few tasks there are wait on the network. A task's thread ends with
// the task and takes its stack with it, so nothing of a finished task stays behind. Destruction
// asks the tasks to stop and waits for every task still running.
class ThreadTasks final : public app::TaskRuntime {
  public:
    ThreadTasks() = default;
    ThreadTasks(const ThreadTasks&) = delete;
    ThreadTasks& operator=(const ThreadTasks&) = delete;
    ~ThreadTasks() override;

    // When no thread can be had the task is dropped unrun: its responder then answers that
    // the command ended without an answer, and the program runs on.
    void spawn(app::Task task) override;
    std::stop_token stopping() const override { return stop_.get_token(); }
    // Asks every task to give up; called once the program is closing.
    void request_stop() { stop_.request_stop(); }
    // Blocks until no task is running.
    void wait_idle();

  private:
    void finished();

    std::stop_source stop_;
    std::mutex mutex_;  // guards running_
    std::condition_variable idle_;
    std::size_t running_ = 0;
};

}  // namespace quillmark::shell
