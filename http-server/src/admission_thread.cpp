/*
 * Runs the Admit callback on a worker thread. The loop hands over a batch with `judge`, and the
 * worker, waiting on the condition variable, takes it, judges it outside the lock and stores the
 * verdict under the mutex. It then bumps the eventfd, and the loop, finding it readable, calls
 * `verdict` to take the result.
 */
#include "admission_thread.hpp"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace http {

AdmissionThread::AdmissionThread(LoopbackHttpServer::Admit admit)
    : admit_(std::move(admit)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void AdmissionThread::start() {
    if (!thread_.joinable()) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
}

AdmissionThread::~AdmissionThread() {
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AdmissionThread::judge(std::vector<TcpPeer> peers) {
    {
        std::lock_guard lock(mutex_);
        batch_ = std::move(peers);
    }
    handed_.notify_one();
}

std::optional<std::vector<bool>> AdmissionThread::verdict() {
    std::uint64_t count = 0;
    // Reading empties the eventfd's counter so it stops being readable; it is nonblocking, so it
    // returns at once if nothing was written.
    [[maybe_unused]] auto got = ::read(wake_.get(), &count, sizeof count);
    std::lock_guard lock(mutex_);
    return std::exchange(verdict_, std::nullopt);
}

void AdmissionThread::run(const std::stop_token& stop) {
    pthread_setname_np(pthread_self(), "quillmark-admit");
    for (;;) {
        std::vector<TcpPeer> peers;
        {
            std::unique_lock lock(mutex_);
            // The wait returns false when a stop is requested with no batch waiting, which ends
            // the thread.
            if (!handed_.wait(lock, stop, [this] { return batch_.has_value(); })) {
                return;
            }
            peers = std::move(*batch_);
            batch_.reset();
        }
        // Runs without the lock, so `judge` and `verdict` never wait on a slow look-up.
        auto admitted = admit_(peers, stop);
        {
            std::lock_guard lock(mutex_);
            verdict_ = std::move(admitted);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    }
}

}  // namespace http
