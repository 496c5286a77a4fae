#include "quillmark/shell/glib_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillmark::shell {
namespace {

TEST(GlibLoop, RunsTasksFromOtherThreadsOneAtATimeInPostOrderOnItsThread) {
    GlibLoop loop;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    constexpr int count = 200;
    std::thread poster([&] {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(loop.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
        }
        loop.post([&] { loop.quit(); });
    });
    loop.run();
    poster.join();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], std::this_thread::get_id());
    }
}

TEST(GlibLoop, OtherSourcesOfTheContextRunBetweenTasks) {
    GlibLoop loop;
    std::vector<std::string> seen;
    loop.post([&] {
        seen.push_back("first task");
        // A window event arriving meanwhile.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                static_cast<std::vector<std::string>*>(data)->push_back("event");
                return G_SOURCE_REMOVE;
            },
            &seen, nullptr);
    });
    loop.post([&] { seen.push_back("second task"); });
    loop.post([&] { seen.push_back("third task"); });
    loop.post([&] { loop.quit(); });
    loop.run();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.front(), "first task");
    EXPECT_EQ(seen.back(), "third task");
}

TEST(GlibLoop, AfterQuitPendingAndLaterTasksAreDroppedAndTheirCommandsAnswered) {
    std::vector<app::Answer> answers;
    auto command = [&] {
        return app::Responder([&](app::Answer a) { answers.push_back(std::move(a)); });
    };
    bool ran = false;
    {
        GlibLoop loop;
        loop.post([&] { loop.quit(); });
        loop.post([&, r = command()] { ran = true; });
        loop.run();
        EXPECT_FALSE(loop.post([&, r = command()] { ran = true; }));
    }
    {
        // Quit before the loop ever ran: run returns at once, and a post left waiting goes
        // with the loop.
        GlibLoop loop;
        loop.post([&, r = command()] { ran = true; });
        loop.quit();
        loop.run();
    }
    {
        GlibLoop loop;
        loop.post([&, r = command()] { ran = true; });
    }
    EXPECT_FALSE(ran);
    ASSERT_EQ(answers.size(), 4u);
    for (const auto& a : answers) {
        EXPECT_EQ(a.kind, app::Answer::Kind::dropped);
    }
}

}  // namespace
}  // namespace quillmark::shell
