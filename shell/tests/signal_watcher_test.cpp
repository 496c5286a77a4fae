#include "quillmark/shell/signal_watcher.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <future>
#include <thread>

namespace quillmark::shell {
namespace {

// A library may start a thread before `main` that blocks nothing (the web view's script
// engine does). A signal landing there must still reach the watcher, not end the process.
TEST(SignalWatcher, SeesASignalThatLandsOnAThreadWithoutTheMask) {
    std::promise<void> seen;
    auto seen_future = seen.get_future();
    std::once_flag once;
    SignalWatcher watcher([&] { std::call_once(once, [&] { seen.set_value(); }); });
    std::thread unmasked([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        pthread_kill(pthread_self(), SIGTERM);
    });
    unmasked.join();
    seen_future.wait();
}

}  // namespace
}  // namespace quillmark::shell
