/*
 * Tests the state store's rule of one record per type and how the application data folder is
 * chosen from environment variables.
 */
#include <gtest/gtest.h>

#include <map>

#include "quillmark/shell/data_folder.hpp"
#include "quillmark/shell/state_registry.hpp"

namespace quillmark::shell {
namespace {

// Sets the flag it was given when destroyed, so the test can tell which offered record the store
// dropped.
struct Record {
    int value = 0;
    bool* destroyed = nullptr;
    ~Record() {
        if (destroyed) {
            *destroyed = true;
        }
    }
};

TEST(StateStore, OneRecordPerTypeAndASecondOfferIsDestroyed) {
    StateStore store;
    // The store is used only through the app::StateRegistry interface.
    app::StateRegistry& states = store;
    EXPECT_EQ(states.state<Record>(), nullptr);
    bool first_gone = false, second_gone = false;
    EXPECT_TRUE(states.emplace<Record>(1, &first_gone));
    // A second emplace of the same type returns false and destroys the new record; the first
    // stays, with value 1.
    EXPECT_FALSE(states.emplace<Record>(2, &second_gone));
    EXPECT_TRUE(second_gone);
    EXPECT_FALSE(first_gone);
    ASSERT_NE(states.state<Record>(), nullptr);
    EXPECT_EQ(states.state<Record>()->value, 1);
    EXPECT_EQ(states.state<int>(), nullptr);
    EXPECT_EQ(app::missing_state_text("quillmark_app_lib::App"),
              "state() called before manage() for quillmark_app_lib::App");
}

// An absolute XDG_DATA_HOME wins; empty or relative falls back to HOME/.local/share; with neither
// usable, there is no folder.
TEST(DataFolder, FollowsTheXdgRule) {
    const struct {
        std::map<std::string, std::string> env;
        const char* expected;  // nullptr: no folder
    } cases[] = {
        {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/com.quillmark.app"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share/com.quillmark.app"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/com.quillmark.app"},
        {{{"XDG_DATA_HOME", "rel/data"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/com.quillmark.app"},
        {{{"XDG_DATA_HOME", "/x/data"}}, "/x/data/com.quillmark.app"},
        {{}, nullptr},
        {{{"HOME", ""}}, nullptr},
        {{{"HOME", "relative"}}, nullptr},
    };
    for (const auto& c : cases) {
        // The lookup answers from the case's map instead of the real environment, with nullopt for
        // names it lacks.
        const DataFolder folder(
            [&](std::string_view name) -> std::optional<std::string> {
                const auto it = c.env.find(std::string(name));
                if (it == c.env.end()) {
                    return std::nullopt;
                }
                return it->second;
            },
            "com.quillmark.app");
        const auto dir = folder.app_data_dir();
        if (c.expected) {
            ASSERT_TRUE(dir.ok()) << c.expected;
            EXPECT_EQ(dir->string(), c.expected);
        } else {
            EXPECT_FALSE(dir.ok());
        }
    }
}

}  // namespace
}  // namespace quillmark::shell
