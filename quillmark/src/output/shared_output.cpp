#include "quillmark/shared_output.hpp"

#include <pthread.h>

#include <system_error>

#include "quillmark/base/os_error.hpp"
#include "quillmark/output_loop.hpp"
#include "quillmark/output_status_json.hpp"
#include "quillmark/shared_output_exchange.hpp"

namespace quillmark {

OutputHandle::OutputHandle(std::shared_ptr<SharedOutput> shared, std::thread thread)
    : shared_(std::move(shared)),
      thread_(std::make_unique<MarkedMutex<std::optional<std::thread>>>(std::move(thread))) {}

OutputHandle::~OutputHandle() {
    if (thread_) {
        stop_output(*this);
    }
}

void run_output_thread(std::shared_ptr<SharedOutput> shared, OutputDeps deps) {
    pthread_setname_np(pthread_self(), "quillmark-out");
    // Whatever ends the loop ends the thread quietly; the join does not report it.
    try {
        SharedOutputExchange exchange(*shared);
        OutputLoop loop(*deps.clock, *deps.opener, exchange);
        run_output_loop(loop, *deps.random, shared->stop_requested);
    } catch (...) {
    }
}

base::Result<OutputHandle> start_output(LiveState live, OutputDeps deps) {
    auto shared = std::make_shared<SharedOutput>(std::move(live));
    try {
        std::thread thread(run_output_thread, shared, std::move(deps));
        return OutputHandle(std::move(shared), std::move(thread));
    } catch (const std::system_error& failure) {
        return base::make_error("failed to spawn thread: " +
                                base::os_error_text(failure.code().value()));
    }
}

OutputBlackout::OutputBlackout(std::shared_ptr<SharedOutput> shared) : shared_(std::move(shared)) {
    shared_->blackouts_waiting.fetch_add(1, std::memory_order_relaxed);
}

OutputBlackout::~OutputBlackout() {
    // Whoever destroys it let go of the state first: a tick that sees the count drop sees the
    // state the Blackout left.
    shared_->blackouts_waiting.fetch_sub(1, std::memory_order_release);
}

void request_output_stop(const OutputHandle& handle) {
    handle.shared()->stop_requested.store(true, std::memory_order_relaxed);
}

void stop_output(OutputHandle& handle) {
    request_output_stop(handle);
    std::optional<std::thread> thread;
    {
        auto guard = handle.thread_->lock();
        if (guard.marked()) {
            // Not waiting: the thread finishes on its own with its share of the record.
            if (*guard && (*guard)->joinable()) {
                (*guard)->detach();
            }
            return;
        }
        thread.swap(*guard);
    }
    if (thread && thread->joinable()) {
        thread->join();
    }
}

namespace {

// A copy of the status under its lock, and nothing more under it: the preview is built after,
// so the output thread never waits for it. None when the status mutex is marked.
std::optional<OutputStatus> copy_status(const OutputHandle& handle) {
    auto status = handle.shared()->status.lock();
    if (status.marked()) {
        return std::nullopt;
    }
    return *status;
}

}  // namespace

OutputStatus read_output_status(const OutputHandle& handle) {
    OutputStatus copy = copy_status(handle).value_or(OutputStatus{});
    if (copy.preview_source) {
        copy.preview = preview_bytes(copy);
        copy.preview_source.reset();
    }
    copy.status_json.reset();
    copy.preview_answer.reset();
    return copy;
}

std::shared_ptr<const std::string> read_status_answer(const OutputHandle& handle) {
    {
        auto status = handle.shared()->status.lock();
        if (!status.marked() && status->status_json) {
            return status->status_json;
        }
    }
    return std::make_shared<const std::string>(write_output_status(OutputStatus{}));
}

std::shared_ptr<const std::string> read_preview_answer(const OutputHandle& handle) {
    std::shared_ptr<const PreviewAnswer> answer;
    {
        auto status = handle.shared()->status.lock();
        if (!status.marked()) {
            answer = status->preview_answer;
        }
    }
    // Made here by the tick's first poll, with the status mutex let go.
    return answer ? answer->bytes() : std::make_shared<const std::string>();
}

}  // namespace quillmark
