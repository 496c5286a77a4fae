// The way out lands every rig edit it takes in one save: the edits that come once the exit was
// asked for go into the live rig without a save each, and their clients are answered after the
// one save, with the view after it. A save that fails there is the run's failure; a second exit
// signal stops the saves once the file is whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "core_fixture.hpp"
#include "quillmark/app/exit_step.hpp"
#include "quillmark/rig_store.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::TempDir;
using testing::Core;

using testing::read_file;

// A command sent to the core whose answer may come later.
struct Sent {
    std::shared_ptr<std::optional<Answer>> answer = std::make_shared<std::optional<Answer>>();
};

Sent send(Core& core, const std::string& name, const std::string& args) {
    Sent sent;
    Request request{name, Args{args, false},
                    Responder([answer = sent.answer](Answer a) { *answer = std::move(a); })};
    EXPECT_TRUE(dispatch_command(core.host, request, core.settings)) << name;
    return sent;
}

// The edits that come at a way out, on a rig that holds one strip.
const std::vector<std::pair<std::string, std::string>> kEdits = {
    {"fixture_add", R"({"dimmer":true})"},
    {"fixture_update",
     R"({"fixture":{"id":"00000000-0000-4000-8000-000000000001","name":"Renamed","body":{"type":"pixels","shape":{"shape":"strip","count":5,"pitch":1},"color_order":"rgb"}}})"},
    {"speed_set", R"({"speed":2})"},
    {"fixture_add", R"({"dimmer":false,"count":3})"},
    {"speed_set", R"({"speed":3})"},
};

// Files may grow only this far while it lives: a write past it fails as on a full disk.
class SmallFiles {
  public:
    SmallFiles() {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_action_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{16, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFiles() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_action_);
    }

  private:
    rlimit old_{};
    void (*old_action_)(int) = nullptr;
};

TEST(ExitSave, TheEditsAtAWayOutLandInOrderInOneSaveAndEveryClientGetsTheViewAfterIt) {
    TempDir dir;
    const auto rig_path = dir.path() / "rig.json";
    Core core(dir.path());
    core.view("fixture_add", R"({"dimmer":false,"count":5})");
    const std::string before = read_file(rig_path);

    on_exit_request(core.host);
    std::vector<Sent> sent;
    for (const auto& [name, args] : kEdits) {
        sent.push_back(send(core, name, args));
        EXPECT_FALSE(sent.back().answer->has_value()) << name << ": answered before the save";
        EXPECT_EQ(read_file(rig_path), before) << name << ": saved on its own";
    }
    // An edit that fails is answered at once, and changes nothing.
    auto refused = send(core, "fixtures_patch",
                        R"({"ids":["00000000-0000-4000-8000-000000000001"],"universe":0,)"
                        R"("address":1})");
    ASSERT_TRUE(refused.answer->has_value());
    EXPECT_EQ((*refused.answer)->kind, Answer::Kind::error);

    ASSERT_TRUE(save_at_exit(core.host));
    const auto saved = load_rig(rig_path);
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_EQ(saved->project.fixtures.size(), 3u);
    EXPECT_EQ(saved->project.fixtures[0].name, "Renamed");
    EXPECT_EQ(saved->project.fixtures[1].def_id, "quillmark/dimmer");
    EXPECT_EQ(saved->project.fixtures[2].def_id, "quillmark/strip");
    EXPECT_EQ(saved->speed, 3.0f);
    EXPECT_EQ(saved->project, core.live().rig.project);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "rig.json.tmp"));
    for (const Sent& edit : sent) {
        ASSERT_TRUE(edit.answer->has_value());
        EXPECT_EQ((*edit.answer)->kind, Answer::Kind::json);
        EXPECT_EQ((*edit.answer)->body, (*sent.front().answer)->body);
        EXPECT_NE((*edit.answer)->body.find("\"name\":\"Renamed\""), std::string::npos);
        EXPECT_NE((*edit.answer)->body.find("\"problem\":null"), std::string::npos)
            << (*edit.answer)->body;
    }

    // Nothing left to land: the file stays as it is. An edit after the end saves itself.
    std::filesystem::remove(rig_path);
    ASSERT_TRUE(save_at_exit(core.host));
    EXPECT_FALSE(std::filesystem::exists(rig_path));
    core.view("speed_set", R"({"speed":4})");
    EXPECT_EQ(load_rig(rig_path)->speed, 4.0f);
}

TEST(ExitSave, ASaveThatFailsAtAWayOutIsTheRunsFailureAndLeavesTheLastGoodFile) {
    TempDir dir;
    const auto rig_path = dir.path() / "rig.json";
    Core core(dir.path());
    core.view("fixture_add", R"({"dimmer":false,"count":5})");
    const std::string before = read_file(rig_path);

    on_exit_request(core.host);
    auto edit = send(core, "speed_set", R"({"speed":2})");
    base::Result<void> saved;
    {
        SmallFiles full;
        saved = save_at_exit(core.host);
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.message(),
        "Couldn't save the rig: File too large (os error 27); the last changes are not saved");
    EXPECT_EQ(read_file(rig_path), before);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "rig.json.tmp"));
    // Its client hears of it too.
    ASSERT_TRUE(edit.answer->has_value());
    EXPECT_NE((*edit.answer)->body.find("\"problem\":\"Couldn't save the rig: File too large"),
              std::string::npos)
        << (*edit.answer)->body;
}

// A normal save that failed left the live rig ahead of the file: the way out saves it.
TEST(ExitSave, AWayOutSavesWhatAnEarlierFailedSaveLeftOut) {
    TempDir dir;
    const auto rig_path = dir.path() / "rig.json";
    Core core(dir.path());
    {
        SmallFiles full;
        core.view("speed_set", R"({"speed":5})");
    }
    EXPECT_FALSE(std::filesystem::exists(rig_path));
    on_exit_request(core.host);
    ASSERT_TRUE(save_at_exit(core.host));
    EXPECT_EQ(load_rig(rig_path)->speed, 5.0f);
}

// A second exit signal: no save starts after it, and it says what the file lacks: the edits
// in the live rig, and those the shell still held, unless the one save had landed them.
TEST(ExitSave, ASecondSignalStopsTheSavesAndSaysWhatIsNotSaved) {
    quillmark::testing::FakeHost before_setup;
    ASSERT_TRUE(end_saves_now(before_setup, true));
    ASSERT_TRUE(save_at_exit(before_setup));

    struct Case {
        const char* what;
        bool edit_applied;
        bool landed;
        bool edits_waiting;
        bool says_unsaved;
    };
    const Case cases[] = {
        {"an edit in the live rig", true, false, false, true},
        {"edits the shell still held", false, false, true, true},
        {"nothing changed", false, false, false, false},
        {"after the one save", true, true, true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto rig_path = dir.path() / "rig.json";
        Core core(dir.path());
        core.view("fixture_add", R"({"dimmer":false,"count":5})");
        on_exit_request(core.host);
        if (c.edit_applied) {
            send(core, "speed_set", R"({"speed":2})");
        }
        if (c.landed) {
            ASSERT_TRUE(save_at_exit(core.host)) << c.what;
        }
        const std::string before = read_file(rig_path);
        const auto ended = end_saves_now(core.host, c.edits_waiting);
        EXPECT_EQ(!ended.ok(), c.says_unsaved) << c.what;
        if (!ended) {
            EXPECT_EQ(ended.message(),
                      "Quillmark was ended before it saved the rig: the last changes are not "
                      "saved");
        }
        // Nothing is written after it.
        send(core, "speed_set", R"({"speed":3})");
        EXPECT_FALSE(save_at_exit(core.host)) << c.what;
        EXPECT_EQ(read_file(rig_path), before) << c.what;
    }
}

// The second signal waits for the save under way: the file is whole when it returns.
TEST(ExitSave, StoppingTheSavesWaitsForTheOneUnderWay) {
    RigSaves saves;
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    std::thread stopper;
    {
        auto turn = saves.start();
        ASSERT_TRUE(turn.allowed());
        stopper = std::thread([&] {
            saves.stop();
            note("stopped");
        });
        for (int i = 0; i < 100; ++i) {
            std::this_thread::yield();
        }
        note("saved");
    }
    stopper.join();
    EXPECT_EQ(order, (std::vector<std::string>{"saved", "stopped"}));
    EXPECT_FALSE(saves.start().allowed());
}

}  // namespace
}  // namespace quillmark::app
