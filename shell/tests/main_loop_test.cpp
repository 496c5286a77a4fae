#include "quillmark/shell/main_loop.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillmark::shell {
namespace {

TEST(QueueLoop, RunsTasksOneAtATimeInPostOrderOnItsThread) {
    QueueLoop loop;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread::id loop_thread;
    std::thread runner([&] {
        loop_thread = std::this_thread::get_id();
        loop.run();
    });
    constexpr int count = 200;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(loop.post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }));
    }
    loop.post([&] { loop.quit(); });
    runner.join();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], loop_thread);
    }
}

TEST(QueueLoop, AfterQuitPendingAndLaterTasksAreDroppedAndTheirCommandsAnswered) {
    QueueLoop loop;
    std::vector<app::Answer> answers;
    auto command = [&] {
        return app::Responder([&](app::Answer a) { answers.push_back(std::move(a)); });
    };
    bool ran = false;
    loop.post([&] { loop.quit(); });
    loop.post([&, r = command()] { ran = true; });
    loop.run();
    EXPECT_FALSE(loop.post([&, r = command()] { ran = true; }));
    EXPECT_FALSE(ran);
    ASSERT_EQ(answers.size(), 2u);
    for (const auto& a : answers) {
        EXPECT_EQ(a.kind, app::Answer::Kind::dropped);
    }
}

// What an exit keeps: the tasks queued when it was asked for and those posted while they run
// all run, in order; once none is left the loop ends and refuses more. A quit still cuts it.
TEST(QueueLoop, FinishRunsWhatIsQueuedAndPostedMeanwhileThenEnds) {
    QueueLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.finish();
        loop.post([&] {
            order.push_back(3);
            loop.post([&] { order.push_back(4); });
        });
    });
    loop.post([&] { order.push_back(2); });
    loop.run();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(loop.post([&] { order.push_back(5); }));
    EXPECT_EQ(order.size(), 4u);

    QueueLoop cut;
    bool ran = false;
    cut.post([&] {
        cut.finish();
        cut.quit();
    });
    cut.post([&] { ran = true; });
    cut.run();
    EXPECT_FALSE(ran);
}

// Finished with nothing queued, from another thread while it waits: it ends.
TEST(QueueLoop, FinishWithNothingQueuedEndsAWaitingLoop) {
    QueueLoop loop;
    std::thread runner([&] { loop.run(); });
    loop.finish();
    runner.join();
    EXPECT_FALSE(loop.post([] {}));
}

}  // namespace
}  // namespace quillmark::shell
