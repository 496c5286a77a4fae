#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// An event loop: runs posted tasks one at a time, in the order they were posted, on the thread
// that runs it. The main thread's loop is one (a window system's own loop can stand behind the
// same interface); the commands' loop is another (`QueueLoop`: on the main thread with
// `--serve`, on a thread of its own in the window).
class MainLoop {
  public:
    virtual ~MainLoop() = default;
    // Any thread. False (and the task is dropped) once the loop has ended.
    virtual bool post(app::Task task) = 0;
    // The loop's own thread: runs tasks until `quit`.
    virtual void run() = 0;
    // Any thread: `run` returns after the task in progress; tasks not yet run are dropped and
    // later posts are refused.
    virtual void quit() = 0;
};

// A plain queue drained by the thread that calls `run`.
class QueueLoop final : public MainLoop {
  public:
    bool post(app::Task task) override;
    void run() override;
    void quit() override;
    // Any thread: `run` returns once no task waits, the ones posted meanwhile run too; later
    // posts are refused. A `quit` still cuts it short.
    void finish();

  private:
    std::mutex mutex_;  // guards the three below
    std::condition_variable wake_;
    std::deque<app::Task> queue_;
    bool finishing_ = false;
    bool ended_ = false;
};

}  // namespace quillmark::shell
