#pragma once

#include <deque>
#include <mutex>

#include "quillmark/shell/main_loop.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace quillmark::shell {

// The main loop as GLib's default main context, so the window system's events and the
// shell's tasks share one thread. Other threads reach it only through that context: a post
// attaches an idle source, a quit wakes it.
class GlibLoop final : public MainLoop {
  public:
    GlibLoop();
    GlibLoop(const GlibLoop&) = delete;
    GlibLoop& operator=(const GlibLoop&) = delete;
    ~GlibLoop() override;

    bool post(app::Task task) override;
    void run() override;
    void quit() override;

  private:
    static int dispatch(void* self);
    // One task per dispatch, so window events get their turn between commands.
    bool run_one();
    bool ended();

    GMainContext* context_;
    std::mutex mutex_;  // guards queue_, ended_ and wake_
    std::deque<app::Task> queue_;
    bool ended_ = false;
    GSource* wake_ = nullptr;  // the idle source while one is attached
};

}  // namespace quillmark::shell
