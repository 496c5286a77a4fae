#include "quillmark/shell/signal_watcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace quillmark::shell {
namespace {

sigset_t exit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void block_exit_signals() {
    const auto set = exit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher(std::function<void()> on_signal) {
    const auto set = exit_signals();
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (signal_fd_ < 0 || stop_fd_ < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // back to the default handling
        return;
    }
    thread_ = std::thread([this, on_signal = std::move(on_signal)] {
        pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                continue;  // interrupted
            }
            if (fds[1].revents != 0) {
                return;
            }
            if (fds[0].revents != 0) {
                signalfd_siginfo info{};
                if (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    on_signal();
                }
            }
        }
    });
}

SignalWatcher::~SignalWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(stop_fd_, &one, sizeof one);
        thread_.join();
    }
    if (signal_fd_ >= 0) {
        close(signal_fd_);
    }
    if (stop_fd_ >= 0) {
        close(stop_fd_);
    }
}

}  // namespace quillmark::shell
