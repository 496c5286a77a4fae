#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "quillmark/testing/as_other_user.hpp"

namespace quillmark::shell::testing {

// Runs `body` in a child process as a user allowed no thread beyond the child itself, and
// expects it to return 0. Skips the test where no such child can be made.
inline void expect_without_threads(const std::function<int()>& body) {
    constexpr unsigned nobody = 65534;
    const auto result = quillmark::testing::run_as_user(nobody, body, 1);
    if (!result) {
        GTEST_SKIP() << "cannot run a child as another user";
    }
    EXPECT_EQ(*result, 0);
}

// The text of a thread the system refused for want of room.
inline bool is_spawn_refusal(std::string_view text) {
    return text.starts_with("failed to spawn thread: ") && text.ends_with(" (os error 11)");
}

}  // namespace quillmark::shell::testing
