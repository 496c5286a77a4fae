#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core_fixture.hpp"

namespace quillmark::app {
namespace {

// The command names the page's client calls.
std::set<std::string> client_command_names() {
    const auto path = (std::filesystem::path(QM_TEST_DATA_DIR) / "../../../ui/src/lib/client.js")
                          .lexically_normal();
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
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

}  // namespace
}  // namespace quillmark::app
