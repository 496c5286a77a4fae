/*
 * Turns the program's exit signals into calls of one callback on a dedicated thread. Signals are
 * blocked in the calling thread and threads it starts after block_exit_signals, and are read from
 * a signalfd; threads without that mask run forward_signal, which bumps an eventfd through a
 * global the watcher publishes. The watcher thread polls both of these plus a stop eventfd that
 * the destructor writes.
 */
#include "quillmark/shell/signal_watcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "os_error.hpp"

namespace quillmark::shell {
namespace {

// Where the handler tells the watcher. A signal handler can reach nothing else; only one
// watcher exists at a time.
std::atomic<int> caught_fd{-1};

// Runs on a thread that did not block the signal: one a library started before `main` (the
// web view's script engine does) inherited no mask.
void forward_signal(int) {
    // write may change errno, and the interrupted code must see its own value again.
    const int saved = errno;
    const int fd = caught_fd.load();
    if (fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(fd, &one, sizeof one);
    }
    errno = saved;
}

// SA_RESTART makes calls interrupted by the handler resume instead of failing.
void set_exit_signal_action(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : exit_signal_numbers) {
        sigaction(signal, &action, nullptr);
    }
}

sigset_t exit_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : exit_signal_numbers) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void block_exit_signals() {
    const auto set = exit_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Reports false when sigpending fails. A signal sent while blocked stays pending and shows here.
bool exit_signal_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) {
        return false;
    }
    for (int signal : exit_signal_numbers) {
        if (sigismember(&pending, signal) == 1) {
            return true;
        }
    }
    return false;
}

base::Result<std::unique_ptr<SignalWatcher>> SignalWatcher::start(std::function<void()> on_signal) {
    std::unique_ptr<SignalWatcher> watcher(new SignalWatcher());
    // Without descriptors the watcher is still returned, with no thread, and exit signals are
    // unblocked for default handling.
    if (!watcher->open_descriptors()) {
        return watcher;
    }
    try {
        watcher->thread_ = std::thread(
            [raw = watcher.get(), on_signal = std::move(on_signal)] { raw->watch(on_signal); });
    } catch (const std::system_error& failure) {
        // Returning the error destroys the watcher, whose destructor closes the descriptors and
        // restores the default action.
        return base::make_error(spawn_failure_text(failure));
    }
    return watcher;
}

bool SignalWatcher::open_descriptors() {
    const auto set = exit_signals();
    // Not blocking: a signal the descriptor showed may be taken by a thread without the mask
    // before it is read.
    signal_fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    caught_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (signal_fd_ < 0 || stop_fd_ < 0 || caught_fd_ < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // back to the default handling
        return false;
    }
    // Published before the handler is set, so a signal caught right after finds the descriptor.
    caught_fd.store(caught_fd_);
    set_exit_signal_action(forward_signal);
    return true;
}

void SignalWatcher::watch(const std::function<void()>& on_signal) {
    pollfd fds[3] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}, {caught_fd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 3, -1) < 0) {
            continue;  // interrupted
        }
        // Stop is checked first, so the destructor's wake ends the loop even with signals waiting.
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info{};
            if (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                on_signal();
            }
        }
        if (fds[2].revents != 0) {
            std::uint64_t count = 0;
            // Reading the counter resets it, so several signals caught since the last read give
            // one call.
            if (read(caught_fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
                on_signal();
            }
        }
    }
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
    if (caught_fd_ >= 0) {
        // The action goes back to default and the global is cleared before closing, so the handler
        // stops writing to this descriptor before it is closed.
        if (caught_fd.load() == caught_fd_) {
            set_exit_signal_action(SIG_DFL);
            caught_fd.store(-1);
        }
        close(caught_fd_);
    }
}

}  // namespace quillmark::shell
