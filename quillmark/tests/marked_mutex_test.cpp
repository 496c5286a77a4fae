/*
 * Checks how MarkedMutex marks itself. If an exception escapes a guard's scope, the mutex is
 * marked, and every later guard and the mutex itself report it. The value stays reachable and
 * holds what the failing holder wrote. Exceptions thrown and caught entirely before or inside a
 * locked scope leave no mark.
 */
#include "quillmark/marked_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quillmark {
namespace {

TEST(MarkedMutex, AHolderLeavingByExceptionMarksItForGood) {
    MarkedMutex<int> mutex(1);
    {
        auto guard = mutex.lock();
        EXPECT_FALSE(guard.marked());
        *guard = 2;
    }
    EXPECT_FALSE(mutex.marked());

    std::thread failing([&] {
        try {
            auto guard = mutex.lock();
            *guard = 3;
            throw std::runtime_error("holder fails");
        } catch (const std::runtime_error&) {
        }
    });
    failing.join();

    auto guard = mutex.lock();
    EXPECT_TRUE(guard.marked());
    EXPECT_EQ(*guard, 3);  // still usable, with what the failed holder left
}

TEST(MarkedMutex, AnExceptionCaughtInsideTheLockLeavesNoMark) {
    MarkedMutex<int> mutex(0);
    try {
        throw std::runtime_error("before the lock");
    } catch (const std::runtime_error&) {
        // This guard is taken while a caught exception is being handled but nothing unwinds
        // through it, and that must not mark the mutex.
        auto guard = mutex.lock();
        *guard = 1;
    }
    {
        auto guard = mutex.lock();
        try {
            throw std::runtime_error("inside");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_FALSE(mutex.marked());
}

}  // namespace
}  // namespace quillmark
