#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "quillmark/base/result.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/marked_mutex.hpp"
#include "quillmark/output_io.hpp"
#include "quillmark/output_status.hpp"

namespace quillmark {

// What the application and the output thread share. Lock order: the state mutex and the
// status mutex are never held together; neither is held across a send.
struct SharedOutput {
    explicit SharedOutput(LiveState live) : state(std::move(live)), status(OutputStatus{}) {}

    MarkedMutex<LiveState> state;
    MarkedMutex<OutputStatus> status;
    // Set once, without a lock; the thread reads it before every tick.
    std::atomic<bool> stop_requested{false};
    // Blackouts asked for and not yet run (`OutputBlackout`): while any waits, ticks send no
    // frame. Read under the state mutex by the tick, changed without it.
    std::atomic<unsigned> blackouts_waiting{0};
};

// A Blackout on its way to the command that runs it: from the moment it is made until it is
// destroyed (that command has run, or it will never run), the output sends no frame, whatever
// the state says, so the lights go dark when the user asks and not after the commands ahead.
class OutputBlackout {
  public:
    explicit OutputBlackout(std::shared_ptr<SharedOutput> shared);
    OutputBlackout(const OutputBlackout&) = delete;
    OutputBlackout& operator=(const OutputBlackout&) = delete;
    ~OutputBlackout();

  private:
    std::shared_ptr<SharedOutput> shared_;
};

// What the output thread runs on: the system's clock, sockets and random source by default.
struct OutputDeps {
    std::unique_ptr<OutputClock> clock = std::make_unique<SteadyOutputClock>();
    std::unique_ptr<SenderOpener> opener = std::make_unique<NetworkSenderOpener>();
    std::unique_ptr<RandomSource> random = std::make_unique<SystemRandomSource>();
};

// The application's hold on the output: the shared record and the thread's join handle.
// Destroying it stops the output.
class OutputHandle {
  public:
    OutputHandle(std::shared_ptr<SharedOutput> shared, std::thread thread);
    OutputHandle(OutputHandle&&) noexcept = default;
    OutputHandle& operator=(OutputHandle&&) noexcept = delete;
    OutputHandle(const OutputHandle&) = delete;
    OutputHandle& operator=(const OutputHandle&) = delete;
    ~OutputHandle();

    const std::shared_ptr<SharedOutput>& shared() const { return shared_; }

  private:
    friend void stop_output(OutputHandle& handle);

    std::shared_ptr<SharedOutput> shared_;
    // The handle mutex; none once the thread was joined.
    std::unique_ptr<MarkedMutex<std::optional<std::thread>>> thread_;
};

// Starts the output thread on the live state. The error is "failed to spawn thread" with the
// system's text; there is no output without the thread.
base::Result<OutputHandle> start_output(LiveState live, OutputDeps deps = {});

// Any thread: asks the thread to end its streams and stop, and returns at once. The thread
// sees it before its next tick, whatever the caller's own thread is busy with.
void request_output_stop(const OutputHandle& handle);

// Asks the thread to stop and waits for it to end its streams; a second call returns at once.
void stop_output(OutputHandle& handle);

// A copy of what the thread last published (the empty status when the status mutex is marked),
// its preview built from the last tick's frame.
OutputStatus read_output_status(const OutputHandle& handle);

// The polls' answers as the thread published them, taken under the status mutex as a pointer
// copy; the empty status's before the first tick and when the status mutex is marked. The
// output_status JSON text:
std::shared_ptr<const std::string> read_status_answer(const OutputHandle& handle);
// The preview's bytes, made by the first read of a tick and shared by the later ones:
std::shared_ptr<const std::string> read_preview_answer(const OutputHandle& handle);

// The output thread's body: runs the loop on the shared record until asked to stop.
void run_output_thread(std::shared_ptr<SharedOutput> shared, OutputDeps deps);

}  // namespace quillmark
