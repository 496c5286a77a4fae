#include "quillmark/shell/signal_watcher.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "without_threads.hpp"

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
    ASSERT_EQ(seen_future.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the watcher did not see, within 10 s, a SIGTERM that landed on a thread without the "
           "mask";
}

// Each exit signal sent to the process reaches the watcher instead of ending the process (which
// would end this test with it).
TEST(SignalWatcher, SeesEveryExitSignalSentToTheProcess) {
    for (int signal : exit_signal_numbers) {
        std::promise<void> seen;
        auto seen_future = seen.get_future();
        std::once_flag once;
        auto watcher =
            SignalWatcher::start([&] { std::call_once(once, [&] { seen.set_value(); }); });
        ASSERT_TRUE(watcher.ok()) << watcher.message();
        ASSERT_EQ(kill(getpid(), signal), 0);
        EXPECT_EQ(seen_future.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << strsignal(signal) << " was not seen within 10 s";
    }
}

// A user allowed no further thread: the watcher cannot start, and says so instead of aborting.
TEST(SignalWatcher, ThatCannotStartItsThreadGivesTheReason) {
    testing::expect_without_threads([] {
        auto watcher = SignalWatcher::start([] {});
        if (watcher || !testing::is_spawn_refusal(watcher.message())) {
            std::fprintf(stderr, "%s\n", watcher ? "started" : watcher.message().c_str());
            return 1;
        }
        return 0;
    });
}

}  // namespace
}  // namespace quillmark::shell
