#pragma once

#include <signal.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>

#include "quillmark/base/result.hpp"

namespace quillmark::shell {

// The signals that ask the program to exit: Ctrl+C, a kill, and a closed terminal or dropped
// remote session. Each one ends the streams like closing the window does.
inline constexpr std::array<int, 3> exit_signal_numbers{SIGINT, SIGTERM, SIGHUP};

// Blocks the exit signals in the calling thread and every thread it starts afterwards, so
// that only a SignalWatcher sees them. Call it first, before any other thread exists.
void block_exit_signals();

// Whether an exit signal waits, blocked, for this process: one sent while no watcher took
// them, as across the exec of a restart.
bool exit_signal_pending();

// Calls `on_signal` from its own thread whenever an exit signal arrives: read from a
// signal descriptor while every thread blocks them, or passed on by a handler from a thread
// that does not.
class SignalWatcher {
  public:
    // Fails with "failed to spawn thread: ..." when its thread cannot be created. Without the
    // descriptors it needs it watches nothing, and the signals get their default handling.
    static base::Result<std::unique_ptr<SignalWatcher>> start(std::function<void()> on_signal);

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    ~SignalWatcher();

  private:
    SignalWatcher() = default;
    bool open_descriptors();
    void watch(const std::function<void()>& on_signal);

    int signal_fd_ = -1;
    int stop_fd_ = -1;
    int caught_fd_ = -1;
    std::thread thread_;
};

}  // namespace quillmark::shell
