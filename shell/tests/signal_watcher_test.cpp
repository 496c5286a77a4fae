#include "quillmark/shell/signal_watcher.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <future>
#include <thread>

#include "as_other_user.hpp"

namespace quillmark::shell {
namespace {

// A library may start a thread before `main` that blocks nothing (the web view's script
// engine does). A signal landing there must still reach the watcher, not end the process.
TEST(SignalWatcher, SeesASignalThatLandsOnAThreadWithoutTheMask) {
    std::promise<void> seen;
    auto seen_future = seen.get_future();
    std::once_flag once;
    auto watcher = SignalWatcher::start([&] { std::call_once(once, [&] { seen.set_value(); }); });
    ASSERT_TRUE(watcher.ok()) << watcher.message();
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

// A user allowed no further thread: the watcher cannot start, and says so instead of aborting.
TEST(SignalWatcher, ThatCannotStartItsThreadGivesTheReason) {
    const auto result = test::run_as_user(
        65534,
        [] {
            auto watcher = SignalWatcher::start([] {});
            if (watcher) {
                return 1;
            }
            const std::string& text = watcher.message();
            if (!text.starts_with("failed to spawn thread: ") ||
                !text.ends_with(" (os error 11)")) {
                std::fprintf(stderr, "%s\n", text.c_str());
                return 2;
            }
            return 0;
        },
        1);
    if (!result) {
        GTEST_SKIP() << "cannot run a child as another user";
    }
    EXPECT_EQ(*result, 0);
}

}  // namespace
}  // namespace quillmark::shell
