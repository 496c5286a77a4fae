#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core_fixture.hpp"
#include "quillmark/app/dispatcher.hpp"

namespace quillmark::app {
namespace {

std::string page_script(const char* name) {
    const auto path =
        (std::filesystem::path(QM_TEST_DATA_DIR) / "../../../ui/src/lib" / name).lexically_normal();
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The command names the page's client calls.
std::set<std::string> client_command_names() {
    const std::string text = page_script("client.js");
    std::set<std::string> names;
    const std::regex call(R"(callCommand\('([a-z_]+)')");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

TEST(CommandTable, NamesAreUniqueAndFoundByExactName) {
    std::set<std::string_view> seen;
    for (const CommandRow& row : command_table()) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name;
        EXPECT_EQ(find_command(row.name), &row) << row.name;
        EXPECT_NE(row.handler, nullptr) << row.name;
    }
}

TEST(CommandTable, EveryCommandThePageCallsHasARow) {
    const auto names = client_command_names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        EXPECT_NE(find_command(name), nullptr) << name;
    }
}

// Main-loop rows answer before dispatch returns; task rows leave the answer to their task.
TEST(CommandTable, EachRowRunsWhereItSays) {
    for (const CommandRow& row : command_table()) {
        testing::Core core(std::nullopt);
        core.settings.updater.endpoint = "http://127.0.0.1/latest.json";
        std::optional<Answer> answer;
        Request request{std::string(row.name), Args{"{}", false},
                        Responder([&](Answer a) { answer = a; })};
        EXPECT_TRUE(dispatch_command(core.host, request, core.settings)) << row.name;
        const bool task = row.runs_on == RunsOn::task;
        EXPECT_EQ(answer.has_value(), !task) << row.name;
        EXPECT_EQ(core.host.task_runtime.queued.size(), task ? 1u : 0u) << row.name;
        core.host.task_runtime.run_all();
        EXPECT_TRUE(answer.has_value()) << row.name;
    }
}

// At the exit only what the user committed to the rig still runs; what would light again or
// only reads is answered as ended.
TEST(CommandTable, OnlyTheCommandsThatSaveRunAtTheExit) {
    const struct {
        const char* name;
        bool runs;
    } cases[] = {
        {"fixture_add", true},      {"fixture_update", true},   {"fixtures_remove", true},
        {"fixtures_patch", true},   {"fixtures_unpatch", true}, {"speed_set", true},
        {"output_set", true},       {"source_set", false},      {"check_step", false},
        {"keypad_run", false},      {"blackout", false},        {"state", false},
        {"preview", false},         {"update_install", false},  {"plugin:app|version", false},
        {"no_such_command", false},
    };
    for (const auto& c : cases) {
        const Request request{c.name, Args{"{}", false}, Responder()};
        EXPECT_EQ(runs_at_exit(request), c.runs) << c.name;
    }
}

// The page hands over at a close exactly the waiting commands the core still runs then.
TEST(CommandTable, ThePageHandsOverWhatRunsAtTheExit) {
    const std::string text = page_script("commandQueue.js");
    const std::regex list(R"(const handedOver = new Set\(\[([^\]]*)\]\))");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, list));
    std::set<std::string> handed;
    const std::regex quoted(R"('([a-z_]+)')");
    const std::string names = found[1].str();
    for (auto it = std::sregex_iterator(names.begin(), names.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        handed.insert((*it)[1].str());
    }
    std::set<std::string> saving;
    for (const CommandRow& row : command_table()) {
        if (row.saves == SavesRig::yes) {
            saving.insert(std::string(row.name));
        }
    }
    EXPECT_EQ(handed, saving);
}

}  // namespace
}  // namespace quillmark::app
