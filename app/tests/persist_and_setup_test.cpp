/*
 * Tests of saving the rig and of setup, each run through a Core over a fake host in a fresh
 * temporary folder. The persist tests send every row of the command table and check that a rig
 * file appears exactly for the commands that change the rig and holds the live rig. They also
 * check that a failed save becomes the app's problem text, shown in the view, and that a later
 * good save clears it. The setup tests cover the default rig, a second program on a locked folder,
 * no folder, an unreadable file and normalising of loaded values. The exit test checks the
 * output's stop flag.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "core_fixture.hpp"
#include "dispatch/command_table.hpp"
#include "quillmark/app/exit_step.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::TempDir;
using testing::Core;

using testing::read_file;

// Arguments that make a command succeed on a rig holding the strip
// 00000000-0000-4000-8000-000000000001; every other command takes none.
const std::map<std::string_view, const char*> kArgs = {
    {"fixture_add", R"({"dimmer":true})"},
    {"fixture_update",
     R"({"fixture":{"id":"00000000-0000-4000-8000-000000000001","name":"Edited","body":{"type":"pixels","shape":{"shape":"strip","count":5,"pitch":1},"color_order":"rgb"}}})"},
    {"fixtures_patch",
     R"({"ids":["00000000-0000-4000-8000-000000000001"],"universe":4,"address":1})"},
    {"fixtures_unpatch", R"({"ids":["00000000-0000-4000-8000-000000000001"]})"},
    {"speed_set", R"({"speed":3})"},
    {"output_set", R"({"output":{"artnet":true}})"},
    {"fixtures_remove", R"({"ids":["00000000-0000-4000-8000-000000000001"]})"},
    {"source_set", R"({"source":{"type":"chase","chase":"white"}})"},
    {"check_set",
     R"({"check":{"mode":"channel","color":"all","level":50,"pixel":0,"universe":1,"address":4}})"},
    {"check_step", R"({"forward":true})"},
    {"keypad_run", R"({"text":"1/1 @ 50"})"},
};

// The commands that change the rig.
const std::set<std::string_view> kRigChanging = {
    "fixture_add",     "fixture_update", "fixtures_patch", "fixtures_unpatch",
    "fixtures_remove", "speed_set",      "output_set",
};

// Every command of the table, each on a fresh rig holding one strip: the rig file is written,
// holding the live rig, exactly when the command changes the rig.
TEST(Persist, OnlyTheCommandsThatChangeTheRigSave) {
    // Each row gets its own folder and core, so a rig file left by one command can never be
    // credited to the next.
    for (const CommandRow& row : command_table()) {
        const std::string name(row.name);
        TempDir dir;
        const auto rig = dir.path() / "rig.json";
        Core core(dir.path());
        // The endpoint names the local machine, so the update commands reach no server and fail
        // without touching the rig.
        core.settings.updater.endpoint = "http://127.0.0.1/latest.json";
        // Counting ids start at 1, so this strip has the id that kArgs names. This add must save,
        // which proves the folder is writable. The file is then removed, so afterwards it exists
        // only if the command under test saved.
        core.view("fixture_add", R"({"dimmer":false})");
        ASSERT_TRUE(std::filesystem::exists(rig));
        std::filesystem::remove(rig);

        // Commands absent from kArgs are sent "{}".
        const auto args = kArgs.find(row.name);
        std::optional<Answer> answer;
        // The request is built here rather than through Core::send so that run_all can run any
        // task the command spawned before the answer is required.
        Request request{name, Args{args == kArgs.end() ? "{}" : args->second, false},
                        Responder([&](Answer a) { answer = a; })};
        ASSERT_TRUE(dispatch_command(core.host, request, core.settings)) << name;
        core.host.task_runtime.run_all();
        ASSERT_TRUE(answer.has_value()) << name;
        // The update commands find no update server here; they fail without touching the rig.
        if (row.runs_on == RunsOn::commands_loop) {
            EXPECT_NE(answer->kind, Answer::Kind::error) << name << ": " << answer->body;
        }

        // The table's own saves flag must agree with this test's list, and the file must exist
        // exactly when it does.
        const bool saves = kRigChanging.contains(row.name);
        EXPECT_EQ(row.saves == SavesRig::yes, saves) << name;
        ASSERT_EQ(std::filesystem::exists(rig), saves) << name;
        if (saves) {
            // Reloading the file and comparing it with the live rig shows the save wrote the rig
            // as it stands after the command.
            auto saved = load_rig(rig);
            ASSERT_TRUE(saved.ok()) << name;
            EXPECT_EQ(*saved, core.live().rig) << name;
        }
        EXPECT_EQ(core.problem(), std::nullopt) << name;
    }
}

TEST(Persist, AFailedSaveStillAnswersTheViewAndAGoodOneClearsIt) {
    TempDir dir;
    // A plain file at the folder's path makes both the read at setup and every save fail.
    const auto folder = dir.path() / "blocked";
    std::ofstream(folder) << "a file where the folder should be";
    Core core(folder);
    ASSERT_TRUE(core.problem().has_value());
    EXPECT_EQ(core.problem()->rfind("Couldn't read the saved rig: ", 0), 0u);

    // The speed still changes in the live rig, and the same view carries the save problem.
    const std::string view = core.view("speed_set", R"({"speed":2})");
    EXPECT_EQ(core.live().rig.speed, 2.0f);
    ASSERT_TRUE(core.problem().has_value());
    EXPECT_EQ(core.problem()->rfind("Couldn't save the rig: ", 0), 0u) << *core.problem();
    EXPECT_NE(view.find("\"problem\":\"Couldn't save the rig: "), std::string::npos);

    // Test commands leave the problem as it is.
    core.view("blackout");
    EXPECT_TRUE(core.problem().has_value());

    // With the blocking file gone, the next save succeeds, creating the folder as the later load
    // shows, and it clears the problem.
    std::filesystem::remove(folder);
    core.view("speed_set", R"({"speed":4})");
    EXPECT_EQ(core.problem(), std::nullopt);
    EXPECT_EQ(load_rig(folder / "rig.json")->speed, 4.0f);
}

TEST(Setup, StartsFromTheDefaultRigWithoutWriting) {
    TempDir dir;
    Core core(dir.path());
    // rig_path is the folder's rig.json even though nothing has been written yet.
    EXPECT_EQ(core.app().rig_path, dir.path() / "rig.json");
    EXPECT_EQ(core.problem(), std::nullopt);
    EXPECT_EQ(core.live().rig, default_rig());
    EXPECT_EQ(core.live().test, RigTestState{});
    // Only the lock that keeps a second program from saving here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "rig.lock"));
}

TEST(Setup, ASecondProgramOnTheSameFolderShowsTheRigAndSavesNothing) {
    TempDir dir;
    const auto rig = dir.path() / "rig.json";
    // Held by unique_ptr so it can be ended partway through, letting the third core see the folder
    // free.
    auto first = std::make_unique<Core>(dir.path());
    for (int i = 0; i < 5; ++i) {
        first->view("fixture_add", R"({"dimmer":true})");
    }

    Core second(dir.path());
    EXPECT_EQ(second.problem(),
              "Another Quillmark is using this rig, so changes here are not saved");
    // The second program gets no rig path, just as a program with no folder does.
    EXPECT_EQ(second.app().rig_path, std::nullopt);
    EXPECT_EQ(second.live().rig, first->live().rig);
    // Removing a fixture changes the second's live rig to four fixtures while the file keeps the
    // first's five.
    second.view("fixtures_remove",
                "{\"ids\":[\"" +
                    varnel::model::format_id(second.live().rig.project.fixtures[0].id) + "\"]}");
    EXPECT_EQ(second.live().rig.project.fixtures.size(), 4u);
    EXPECT_EQ(load_rig(rig)->project.fixtures.size(), 5u);
    EXPECT_NE(second.view("state").find("\"problem\":\"Another Quillmark"), std::string::npos);

    // The first goes on saving; once it has ended, the next program saves again.
    first->view("speed_set", R"({"speed":2})");
    EXPECT_EQ(load_rig(rig)->speed, 2.0f);
    EXPECT_EQ(first->problem(), std::nullopt);
    // Destroying the first core lets the third load the five fixtures with no problem and save
    // speed 3.
    first.reset();
    Core third(dir.path());
    EXPECT_EQ(third.problem(), std::nullopt);
    EXPECT_EQ(third.live().rig.project.fixtures.size(), 5u);
    third.view("speed_set", R"({"speed":3})");
    EXPECT_EQ(load_rig(rig)->speed, 3.0f);
}

TEST(Setup, WithoutAFolderNothingIsEverSaved) {
    // No folder means rig_path is empty; the change still applies live, and the problem names the
    // missing folder.
    Core core(std::nullopt);
    EXPECT_EQ(core.app().rig_path, std::nullopt);
    core.view("speed_set", R"({"speed":5})");
    EXPECT_EQ(core.live().rig.speed, 5.0f);
    EXPECT_EQ(core.problem(), "Can't find a folder to save the rig in");
}

TEST(Setup, AnUnreadableRigGivesTheDefaultRigAndTheReadError) {
    TempDir dir;
    // Malformed JSON; the message carries its position, and the file is left as it was rather than
    // overwritten with the default.
    std::ofstream(dir.path() / "rig.json") << "{\"project\": nope}";
    Core core(dir.path());
    EXPECT_EQ(core.live().rig, default_rig());
    ASSERT_TRUE(core.problem().has_value());
    EXPECT_EQ(core.problem()->rfind("Couldn't read the saved rig: ", 0), 0u);
    EXPECT_NE(core.problem()->find(" at line 1 column "), std::string::npos) << *core.problem();
    EXPECT_EQ(read_file(dir.path() / "rig.json"), "{\"project\": nope}");
}

// A saved speed of 50 loads as 10 and a priority of 250 as 200, and the fixture with def_id
// someone/else is dropped.
TEST(Setup, NormalisesTheLoadedRig) {
    TempDir dir;
    {
        Rig rig = default_rig();
        rig.speed = 50.0f;
        rig.output.priority = 250;
        varnel::model::Fixture other;
        other.def_id = "someone/else";
        rig.project.fixtures.push_back(other);
        ASSERT_TRUE(save_rig(rig, dir.path() / "rig.json").ok());
    }
    Core core(dir.path());
    EXPECT_EQ(core.live().rig.speed, 10.0f);
    EXPECT_EQ(core.live().rig.output.priority, 200);
    EXPECT_TRUE(core.live().rig.project.fixtures.empty());
}

// An exit request asks the output to end its streams there and then; before the setup step
// there is nothing to ask.
TEST(Exit, AnExitRequestAsksTheOutputToStopAtOnce) {
    // With no App registered, on_exit_request must return without effect.
    quillmark::testing::FakeHost before_setup;
    on_exit_request(before_setup);

    Core core(std::nullopt);
    // The stop flag starts false, so it is the request that sets it.
    EXPECT_FALSE(core.app().output.shared()->stop_requested);
    on_exit_request(core.host);
    EXPECT_TRUE(core.app().output.shared()->stop_requested);
}

}  // namespace
}  // namespace quillmark::app
