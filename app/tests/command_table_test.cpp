#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core_fixture.hpp"
#include "quillmark/app/command_arrival.hpp"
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

// The names of one `const NAME = new Set([...])` list of the page's command queue.
std::set<std::string> queue_list(const std::string& list_name) {
    const std::string text = page_script("commandQueue.js");
    const std::regex list("const " + list_name + R"( = new Set\(\[([^\]]*)\]\))");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(text, found, list)) << list_name;
    std::set<std::string> names;
    const std::regex quoted(R"('([a-z_]+)')");
    const std::string listed = found[1].str();
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

// What a row answers on arrival from is its own column, and where it runs agrees with it: a
// row answered from what the output published runs nowhere else, one answered from a task is
// one.
TEST(CommandTable, WhatARowAnswersFromAgreesWithWhereItRuns) {
    for (const CommandRow& row : command_table()) {
        if (row.on_arrival == OnArrival::answers_from_task) {
            EXPECT_EQ(row.runs_on, RunsOn::task) << row.name;
        }
        if (row.on_arrival == OnArrival::answers_published) {
            EXPECT_EQ(row.runs_on, RunsOn::commands_loop) << row.name;
            EXPECT_EQ(row.saves, SavesRig::no) << row.name;
            EXPECT_EQ(row.effects, no_effect) << row.name;
        }
    }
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

// Main-loop rows answer before dispatch returns; task rows leave the answer to their task,
// unless they answer at once themselves (the update check, which asks again).
TEST(CommandTable, EachRowRunsWhereItSays) {
    for (const CommandRow& row : command_table()) {
        testing::Core core(std::nullopt);
        core.settings.updater.endpoint = "http://127.0.0.1/latest.json";
        std::optional<Answer> answer;
        Request request{std::string(row.name), Args{"{}", false},
                        Responder([&](Answer a) { answer = a; })};
        EXPECT_TRUE(dispatch_command(core.host, request, core.settings)) << row.name;
        const bool task = row.runs_on == RunsOn::task;
        EXPECT_EQ(answer.has_value(), !task || answers_on_arrival(row.on_arrival)) << row.name;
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
    const std::set<std::string> handed = queue_list("handedOver");
    std::set<std::string> saving;
    for (const CommandRow& row : command_table()) {
        if (row.saves == SavesRig::yes) {
            saving.insert(std::string(row.name));
        }
    }
    EXPECT_EQ(handed, saving);
}

// On arrival, on the receiving thread, each row does what its column says: the ones that answer
// there are answered before any command runs and go no further; the others wait their turn.
TEST(CommandTable, EachRowActsOnArrivalAsItSays) {
    for (const CommandRow& row : command_table()) {
        testing::Core core(std::nullopt);
        core.settings.updater.endpoint = "http://127.0.0.1/latest.json";
        std::optional<Answer> answer;
        Request request{std::string(row.name), Args{"{}", false},
                        Responder([&](Answer a) { answer = a; })};
        const bool answers = answers_on_arrival(row.on_arrival);
        EXPECT_EQ(on_command_arrival(core.host, request, core.settings), answers) << row.name;
        EXPECT_EQ(answer.has_value(), answers) << row.name;
        EXPECT_EQ(request.responder.answered(), answers) << row.name;
        if (answer && row.name != "update_check") {
            EXPECT_NE(answer->kind, Answer::Kind::error) << row.name << ": " << answer->body;
        }
    }
}

// What each command ends: only the safety actions end anything, Blackout the source and the
// held levels, Stop (a source set to off) the source alone.
TEST(CommandTable, OnlyTheSafetyActionsEndWhatTheyUndo) {
    struct Case {
        const char* name;
        const char* args;
        std::uint32_t effects;
        std::uint32_t ends;
    };
    const Case cases[] = {
        {"fixture_add", R"({"dimmer":true})", no_effect, no_effect},
        {"speed_set", R"({"speed":2})", no_effect, no_effect},
        {"output_set", R"({"output":{}})", no_effect, no_effect},
        {"source_set", R"({"source":{"type":"chase","chase":"white"}})", lights_source, no_effect},
        {"source_set", R"({"source":{"type":"off"}})", lights_source, lights_source},
        {"source_set", R"({"source":{"type":"sideways"}})", lights_source, no_effect},
        {"source_set", R"({})", lights_source, no_effect},
        {"check_set", R"({})", lights_source, no_effect},
        {"check_step", R"({"forward":true})", lights_source, no_effect},
        {"keypad_run", R"({"text":"1 @ full"})", holds_levels, no_effect},
        {"keypad_clear", "{}", holds_levels, no_effect},
        {"blackout", "{}", no_effect, lights_source | holds_levels},
        {"output_status", "{}", no_effect, no_effect},
    };
    for (const Case& c : cases) {
        const CommandRow& row = *find_command(c.name);
        EXPECT_EQ(row.effects, c.effects) << c.name << " " << c.args;
        EXPECT_EQ(ends_of(row, Args{c.args, false}), c.ends) << c.name << " " << c.args;
    }
}

// The page's command queue keeps its own lists of what the core does: they must say the same.
// What a safety action drops from the page's queue is what the core drops for it, and what goes
// straight out with no place in the queue is what the core answers on arrival or runs as a task.
TEST(CommandTable, ThePagesQueueListsMatchTheTable) {
    const std::uint32_t blackout_ends = ends_of(*find_command("blackout"), Args{"{}", false});
    const std::uint32_t stop_ends =
        ends_of(*find_command("source_set"), Args{R"({"source":{"type":"off"}})", false});
    std::set<std::string> ended_by_blackout;
    std::set<std::string> ended_by_stop;
    std::set<std::string> unqueued;
    for (const CommandRow& row : command_table()) {
        if ((row.effects & blackout_ends) != 0) {
            ended_by_blackout.insert(std::string(row.name));
        }
        if ((row.effects & stop_ends) != 0) {
            ended_by_stop.insert(std::string(row.name));
        }
        if (answers_on_arrival(row.on_arrival) || row.runs_on == RunsOn::task) {
            unqueued.insert(std::string(row.name));
        }
    }
    EXPECT_EQ(queue_list("blackoutDrops"), ended_by_blackout);
    EXPECT_EQ(queue_list("stopDrops"), ended_by_stop);
    EXPECT_EQ(queue_list("unordered"), unqueued);
}

}  // namespace
}  // namespace quillmark::app
