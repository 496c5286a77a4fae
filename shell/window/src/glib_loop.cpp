/*
 * Runs tasks posted from any thread on GLib's default main context. A post queues the task under
 * the mutex and, if no idle source is attached, attaches one whose callback runs one task per
 * dispatch and detaches itself once the queue is empty or the loop has ended. run iterates the
 * context until quit marks it ended and wakes it, then drops the queued tasks and destroys any
 * source left. After quit, post refuses every task.
 */
#include "quillmark/shell/glib_loop.hpp"

#include <glib.h>

#include <utility>

namespace quillmark::shell {

GlibLoop::GlibLoop() : context_(g_main_context_ref(g_main_context_default())) {}

GlibLoop::~GlibLoop() {
    if (wake_) {
        g_source_destroy(wake_);
        g_source_unref(wake_);
    }
    g_main_context_unref(context_);
}

bool GlibLoop::post(app::Task task) {
    {
        std::lock_guard lock(mutex_);
        if (!ended_) {
            queue_.push_back(std::move(task));
            if (!wake_) {
                // wake_ keeps the reference this returns, and the context takes its own on attach,
                // so each later removal unrefs wake_ once.
                wake_ = g_idle_source_new();
                g_source_set_priority(wake_, G_PRIORITY_DEFAULT);
                g_source_set_callback(wake_, &GlibLoop::dispatch, this, nullptr);
                g_source_attach(wake_, context_);
            }
            return true;
        }
    }
    return false;  // `task` is destroyed here, outside the lock
}

int GlibLoop::dispatch(void* self) {
    return static_cast<GlibLoop*>(self)->run_one() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool GlibLoop::run_one() {
    app::Task task;
    {
        std::lock_guard lock(mutex_);
        if (!ended_ && !queue_.empty()) {
            task = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    // Runs outside the lock so the task may post further tasks.
    task();
    std::lock_guard lock(mutex_);
    if (ended_ || queue_.empty()) {
        // GLib drops its own reference once this returns false.
        g_source_unref(wake_);
        wake_ = nullptr;
        return false;
    }
    return true;
}

bool GlibLoop::ended() {
    std::lock_guard lock(mutex_);
    return ended_;
}

void GlibLoop::run() {
    while (!ended()) {
        g_main_context_iteration(context_, TRUE);
    }
    // Dropped tasks may answer their commands as they go; do that without the lock.
    std::deque<app::Task> dropped;
    GSource* wake = nullptr;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        wake = std::exchange(wake_, nullptr);
    }
    if (wake) {
        g_source_destroy(wake);
        g_source_unref(wake);
    }
}

void GlibLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    g_main_context_wakeup(context_);
}

}  // namespace quillmark::shell
