/*
 * Tests the command dispatcher through the in-process `Core` fixture. They cover exact name
 * matching, the answer given before setup, the exact text of argument-decoding failures and
 * unreadable bodies, commands that ignore their arguments, and update commands run on the fake
 * task runtime. Most tests build a fresh `Core` with no data folder. Answers are compared whole,
 * kind and body together, against values built by `error`.
 */
#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "quillmark/app/config/app_settings.hpp"
#include "quillmark/live_state.hpp"

namespace quillmark::app {
namespace {

using testing::Core;

// Lets the expected refusals be compared whole with `==`, so both the error kind and the full
// message text must match.
Answer error(std::string text) {
    return Answer{Answer::Kind::error, std::move(text)};
}

TEST(Dispatcher, LeavesUnknownNamesUnanswered) {
    Core core(std::nullopt);
    // Matching is exact: a change of case, a trailing space, the shell-style name, the empty name
    // and a prefix are all left unhandled. For these `send` returns `nullopt`.
    for (const char* name : {"State", "state ", "plugin:app|version", "", "update"}) {
        EXPECT_FALSE(core.send(name).has_value()) << name;
    }
}

// No `init_app_with` runs on this host, so no App is registered. Dispatch still reports the
// command handled and answers with the registry's error text.
TEST(Dispatcher, AnswersTheShellTextBeforeSetup) {
    quillmark::testing::FakeHost host;
    std::optional<Answer> answer;
    Request request{"state", Args{"{}", false}, Responder([&](Answer a) { answer = a; })};
    EXPECT_TRUE(dispatch_command(host, request, CoreSettings{}));
    EXPECT_EQ(answer, error("state() called before manage() for quillmark_app_lib::App"));
}

// One refused call: the command, its body, whether that body is sent as bytes, and the exact error
// text expected.
struct ArgumentCase {
    const char* command;
    const char* args;
    bool bytes;
    const char* text;
};

TEST(Dispatcher, ArgumentFailuresNameTheKeyTheCommandAndTheReason) {
    const ArgumentCase cases[] = {
        {"speed_set", "{}", false,
         "invalid args `speed` for command `speed_set`: command speed_set missing required key "
         "speed"},
        {"speed_set", "[1]", false,
         "invalid args `speed` for command `speed_set`: command speed_set missing required key "
         "speed"},
        {"speed_set", R"({"speed":"fast"})", false,
         "invalid args `speed` for command `speed_set`: invalid type: string \"fast\", expected "
         "f32"},
        // Well-formed JSON: refused only by the reader of the number, without a position.
        {"speed_set", R"({"speed":1e400})", false,
         "invalid args `speed` for command `speed_set`: number out of range"},
        {"speed_set", R"({"speed":1e400,"zz":1e400})", false,
         "invalid args `speed` for command `speed_set`: number out of range"},
        {"speed_set", "raw", true,
         "invalid args `speed` for command `speed_set`: command speed_set expected a value for key "
         "speed but the IPC call used a bytes payload"},
        {"fixture_add", R"({"count":10})", false,
         "invalid args `dimmer` for command `fixture_add`: command fixture_add missing required "
         "key dimmer"},
        {"fixture_add", R"({"dimmer":false,"count":4294967296})", false,
         "invalid args `count` for command `fixture_add`: invalid value: integer `4294967296`, "
         "expected u32"},
        {"fixture_add", R"({"dimmer":false,"count":6.0})", false,
         "invalid args `count` for command `fixture_add`: invalid type: floating point `6.0`, "
         "expected u32"},
        {"fixtures_patch", R"({"ids":["nope"],"universe":-1,"address":1})", false,
         "invalid args `ids` for command `fixtures_patch`: UUID parsing failed: invalid character: "
         "found `n` at 0"},
        {"fixtures_patch", R"({"ids":[],"universe":-1,"address":1})", false,
         "invalid args `universe` for command `fixtures_patch`: invalid value: integer `-1`, "
         "expected u16"},
        {"fixtures_patch", R"({"ids":[],"universe":1})", false,
         "invalid args `address` for command `fixtures_patch`: command fixtures_patch missing "
         "required key address"},
        {"fixtures_remove", R"({"ids":null})", false,
         "invalid args `ids` for command `fixtures_remove`: invalid type: unit value, expected a "
         "sequence"},
        {"output_set", R"({"output":{"priority":256}})", false,
         "invalid args `output` for command `output_set`: invalid value: integer `256`, expected "
         "u8"},
        {"output_set", R"({"output":{"artnet_to":"10.0.0.010"}})", false,
         "invalid args `output` for command `output_set`: invalid IPv4 address syntax"},
        {"check_step", R"({"forward":1})", false,
         "invalid args `forward` for command `check_step`: invalid type: integer `1`, expected a "
         "boolean"},
        {"keypad_run", R"({"text":5})", false,
         "invalid args `text` for command `keypad_run`: invalid type: integer `5`, expected a "
         "string"},
        {"fixture_update", R"({"fixture":null})", false,
         "invalid args `fixture` for command `fixture_update`: invalid type: unit value, expected "
         "struct Fixture"},
        {"source_set", R"({"source":{"chase":"white"}})", false,
         "invalid args `source` for command `source_set`: missing field `type`"},
        {"check_set", R"({"check":{"mode":"pixel"}})", false,
         "invalid args `check` for command `check_set`: missing field `color`"},
    };
    // Each case gets its own core. The rig and test state must match a snapshot taken beforehand,
    // so a refusal changes nothing. Keys are read in a fixed order and the first failing key is
    // the one named. For example, {"count":10} fails on `dimmer` even though `count` is present,
    // and 4294967296 is 2^32, one past the largest u32.
    for (const ArgumentCase& c : cases) {
        Core core(std::nullopt);
        const LiveState before = core.live();
        EXPECT_EQ(core.send(c.command, c.args, c.bytes), error(c.text)) << c.command << c.args;
        EXPECT_EQ(core.live().rig, before.rig);
        EXPECT_EQ(core.live().test, before.test);
    }
}

TEST(Dispatcher, ABodyThatIsNotJsonIsAnsweredWithTheReadersMessage) {
    // Ten thousand nested brackets. The reader gives up at its depth limit long before the end, so
    // the reported column lies near the start of the body.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const std::pair<std::string, const char*> cases[] = {
        {R"({"speed":NaN})", "expected value at line 1 column 10"},
        {"{\"speed\":\"\xff\"}", "invalid unicode code point at line 1 column 11"},
        {R"({"speed":)" + deep + "}", "recursion limit exceeded at line 1 column 136"},
    };
    // The reader's own message follows the key and command prefix, including the line and column
    // where reading stopped. For example, the lone 0xff byte is reported at column 11.
    for (const auto& [body, reason] : cases) {
        Core core(std::nullopt);
        EXPECT_EQ(core.send("speed_set", body),
                  error(std::string("invalid args `speed` for command `speed_set`: ") + reason))
            << reason;
    }
}

TEST(Dispatcher, CommandsWithoutArgumentsTakeAnything) {
    Core core(std::nullopt);
    // `blackout` and `keypad_clear` take no arguments, so any body, including non-JSON text and a
    // bytes payload, still gets a JSON view.
    for (const char* args : {"{}", "null", "[1,2]", "not json"}) {
        EXPECT_EQ(core.send("blackout", args)->kind, Answer::Kind::json) << args;
    }
    EXPECT_EQ(core.send("keypad_clear", "x", true)->kind, Answer::Kind::json);
}

// The check runs as a task and holds no ask while it waits on the network: every ask is
// answered at once, pending while the check runs (one check for all), then what it found.
// The install answers from its task.
TEST(Dispatcher, UpdateCommandsRunAsTasks) {
    Core core(std::nullopt);
    // Refused before any transfer: the check fails inside its task without touching the network.
    core.settings.updater.endpoint = "http://127.0.0.1/latest.json";
    core.settings.updater.current_version = "0.1.1";
    const Answer pending{Answer::Kind::json, R"({"pending":true})"};
    const Answer refused = error("The update endpoint must be an https:// address");
    // The first ask queues the check task and answers pending at once. The second ask joins that
    // same check, so only one task is queued.
    EXPECT_EQ(core.send("update_check"), pending);
    EXPECT_EQ(core.send("update_check"), pending) << "it joins the check running";
    ASSERT_EQ(core.host.task_runtime.queued.size(), 1u);
    // Running the queued task stores the check's result. Both later asks get that stored refusal
    // without queuing anything new.
    core.host.task_runtime.run_all();
    EXPECT_EQ(core.send("update_check"), refused);
    EXPECT_EQ(core.send("update_check"), refused) << "a page that joined gets it too";
    EXPECT_TRUE(core.host.task_runtime.queued.empty());

    std::optional<Answer> answer;
    // The install takes an empty bytes payload. Dispatch returns handled, but the answer only
    // arrives when its task runs, and the refusal means no restart is asked of the host.
    Request install{"update_install", Args{"", true}, Responder([&](Answer a) { answer = a; })};
    EXPECT_TRUE(dispatch_command(core.host, install, core.settings));
    EXPECT_FALSE(answer.has_value());
    core.host.task_runtime.run_all();
    EXPECT_EQ(answer, refused);
    EXPECT_EQ(core.host.restarts, 0);
}

// A check whose task never ran (no thread for it) ends all the same: the next ask starts anew.
TEST(Dispatcher, AnUpdateCheckDroppedUnrunEndsItsCheck) {
    Core core(std::nullopt);
    core.settings.updater.endpoint = "http://127.0.0.1/latest.json";
    const Answer pending{Answer::Kind::json, R"({"pending":true})"};
    EXPECT_EQ(core.send("update_check"), pending);
    // Clearing the queue drops the task without running it. The next ask is then answered with the
    // `unanswered_text` error instead of pending, so the dropped check no longer counts as
    // running.
    core.host.task_runtime.queued.clear();
    EXPECT_EQ(core.send("update_check"), error(std::string(unanswered_text)));
}

TEST(Dispatcher, UpdateTasksGiveUpOnceTheProgramIsClosing) {
    Core core(std::nullopt);
    // An https endpoint on port 1 with the real public key passes the checks made before the
    // transfer. A stop requested before `run_all` makes the task end with the closing message
    // rather than a network error.
    core.settings.updater.endpoint = "https://127.0.0.1:1/latest.json";
    core.settings.updater.public_key = std::string(config::update_public_key());
    core.settings.updater.current_version = "0.1.1";
    EXPECT_EQ(core.send("update_check")->body, R"({"pending":true})");
    core.host.task_runtime.stop.request_stop();
    core.host.task_runtime.run_all();
    EXPECT_EQ(core.send("update_check"),
              error("Couldn't fetch the update manifest: Stopped: Quillmark is closing"));
}

}  // namespace
}  // namespace quillmark::app
