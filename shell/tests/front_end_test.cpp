// The application with a window system's front end: the window opens from the settings before
// the setup step, a window that fails stops the run, and closing it runs the exit step. The
// window shows the embedded page and takes its commands without a bridge: nothing listens.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/shell/application.hpp"
#include "test_page.hpp"

namespace quillmark::shell {
namespace {

// Stands in for GTK: its loop is a plain queue; `close` plays the user closing the window.
class FakeFrontEnd final : public FrontEnd {
  public:
    explicit FakeFrontEnd(std::vector<std::string>& log, std::string failure = {},
                          std::vector<std::string> commands = {"plugin:app|version", "state",
                                                               "no_such_command"})
        : log_(log), failure_(std::move(failure)), commands_(std::move(commands)) {}

    MainLoop& loop() override { return loop_; }
    base::Result<void> open_window(const app::config::WindowSettings& settings, PageContent page,
                                   std::function<void()> on_close) override {
        if (!failure_.empty()) {
            return base::make_error(failure_);
        }
        log_.push_back("open " + settings.label + " " + settings.title);
        page_ = std::move(page);
        on_close_ = std::move(on_close);
        // The page sends its commands once the run is under way, and the user then closes the
        // window once every answer is in.
        loop_.post([this] {
            if (script_) {
                script_(*this);
                return;
            }
            for (const std::string& name : commands_) {
                submit(name);
            }
            listening_ = listening_sockets_of_this_process();
        });
        return {};
    }
    // Sends one command as the page does; its answer comes on the commands' thread.
    void submit(const std::string& name) {
        page_.submit(
            app::Request{name, app::Args{"{}", false}, app::Responder([this, name](app::Answer a) {
                             std::lock_guard lock(mutex_);
                             answers_.push_back(name + ": " + a.body);
                             if (!script_ && answers_.size() == commands_.size()) {
                                 loop_.post([this] { on_close_(); });
                             }
                         })});
    }
    std::vector<std::string> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }
    // In place of the page's commands: what the window's thread does once the run is under way.
    std::function<void(FakeFrontEnd&)> script_;
    void close_windows() override { log_.push_back("close windows"); }
    // The page at the close: what it still sends, before it says it has handed over.
    std::function<void(FakeFrontEnd&)> hand_over_script_;
    void hand_over(std::function<void()> done) override {
        if (hand_over_script_) {
            hand_over_script_(*this);
        }
        done();
    }
    // The user closes the window now, whatever the loop is doing (the window's thread only).
    void close() { on_close_(); }
    // From another thread: the close comes on the window's thread, as a real one does, and the
    // caller waits for it.
    void close_from_the_window() {
        std::promise<void> closed;
        auto done = closed.get_future();
        if (loop_.post([this, &closed] {
                on_close_();
                closed.set_value();
            })) {
            done.wait();
        }
    }

    // The TCP sockets of this process that listen, by inode.
    static std::set<std::string> listening_sockets_of_this_process() {
        std::set<std::string> listening;
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            std::ifstream lines(table);
            std::string line;
            std::getline(lines, line);  // the header
            while (std::getline(lines, line)) {
                std::istringstream fields(line);
                std::string field, state, inode;
                for (int i = 0; i < 10 && fields >> field; ++i) {
                    if (i == 3) {
                        state = field;
                    }
                    if (i == 9) {
                        inode = field;
                    }
                }
                if (state == "0A") {
                    listening.insert("socket:[" + inode + "]");
                }
            }
        }
        std::set<std::string> ours;
        if (DIR* fds = opendir("/proc/self/fd")) {
            while (dirent* entry = readdir(fds)) {
                char target[128] = {};
                const std::string path = std::string("/proc/self/fd/") + entry->d_name;
                if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
                    listening.count(target)) {
                    ours.insert(target);
                }
            }
            closedir(fds);
        }
        return ours;
    }

    PageContent page_;
    std::set<std::string> listening_;

  private:
    std::mutex mutex_;  // guards answers_
    std::vector<std::string> answers_;
    std::vector<std::string>& log_;
    std::string failure_;
    std::vector<std::string> commands_;
    QueueLoop loop_;
    std::function<void()> on_close_;
};

struct Run {
    int code = -1;
    std::string errors;
    std::vector<std::string> log;
    std::vector<std::string> answers;
    std::set<std::string> listening;
    std::size_t page_files = 0;
    std::string page_policy;
    std::string page_address;
};

Run run_with(std::string failure, std::vector<std::string> commands = {}) {
    Run result;
    FakeFrontEnd* fake = nullptr;
    app::AppHooks hooks;
    hooks.setup = [&](app::Host&) -> base::Result<void> {
        result.log.push_back("setup");
        return {};
    };
    hooks.dispatch = [&](app::Host&, app::Request& request) {
        if (request.name == "close_now") {
            fake->close_from_the_window();
            request.responder.answer_json("{\"view\":0}");
            return true;
        }
        if (request.name != "state") {
            return false;
        }
        request.responder.answer_json("{\"view\":1}");
        return true;
    };
    hooks.on_run_event = [&](app::Host&, app::RunEvent event) {
        if (event == app::RunEvent::exit) {
            result.log.push_back("exit step");
        }
    };
    hooks.on_exit_request = [&](app::Host&) { result.log.push_back("exit request"); };
    auto front_end =
        commands.empty()
            ? std::make_unique<FakeFrontEnd>(result.log, std::move(failure))
            : std::make_unique<FakeFrontEnd>(result.log, std::move(failure), std::move(commands));
    fake = front_end.get();
    auto app =
        Application::build(std::move(hooks), testing::test_context(), {}, std::move(front_end));
    EXPECT_TRUE(app.ok()) << app.message();
    if (!app) {
        return result;
    }
    std::ostringstream errors;
    result.code = app.value()->run(errors);
    result.errors = errors.str();
    result.answers = fake->answers();
    result.listening = fake->listening_;
    if (fake->page_.files) {
        result.page_files = fake->page_.files->files.size();
    }
    result.page_policy = fake->page_.configured_policy;
    result.page_address = app.value()->page_address();
    return result;
}

TEST(FrontEnd, WindowOpensBeforeSetupAndClosingItRunsTheExitStep) {
    const auto run = run_with({});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> expected = {"open main Quillmark", "setup", "exit request",
                                               "exit step", "close windows"};
    EXPECT_EQ(run.log, expected);
}

TEST(FrontEnd, TheWindowTakesThePageAndItsCommandsAndNothingListens) {
    const auto run = run_with({});
    EXPECT_EQ(run.page_files, testing::test_page().files.size());
    EXPECT_EQ(run.page_policy, testing::test_context().settings.content_security_policy);
    // The shell's own commands, the application's and unknown names, answered in order.
    const std::vector<std::string> answers = {"plugin:app|version: \"0.1.1\"",
                                              "state: {\"view\":1}",
                                              "no_such_command: Command no_such_command not found"};
    EXPECT_EQ(run.answers, answers);
    EXPECT_EQ(run.listening, std::set<std::string>{});
    EXPECT_EQ(run.page_address, "");
}

TEST(FrontEnd, ClosingTheWindowRunsTheExitStepAheadOfTheQueuedCommands) {
    const auto run = run_with({}, {"state", "close_now", "state", "plugin:app|version", "state"});
    EXPECT_EQ(run.code, 0);
    const std::vector<std::string> expected = {"open main Quillmark", "setup", "exit request",
                                               "exit step", "close windows"};
    EXPECT_EQ(run.log, expected);
    const std::string unanswered = ": " + std::string(app::unanswered_text);
    const std::vector<std::string> answers = {
        "state: {\"view\":1}", "close_now: {\"view\":0}", "state" + unanswered,
        "plugin:app|version" + unanswered, "state" + unanswered};
    EXPECT_EQ(run.answers, answers);
}

TEST(FrontEnd, AWindowThatFailsStopsTheRunBeforeSetup) {
    const auto run = run_with("no such screen");
    EXPECT_EQ(run.code, 101);
    EXPECT_EQ(run.errors, "Failed to setup app: no such screen\n");
    const std::vector<std::string> expected = {"close windows"};
    EXPECT_EQ(run.log, expected);
}

// The commands run on a thread of their own: while one runs (a save held up by a slow disk),
// the window's thread still takes the page's Blackout, which the arrival hook sees at once, and
// the close, which asks for the exit at once. The running command then finishes, and the
// Blackout queued behind it is answered as ended.
TEST(FrontEnd, TheWindowsThreadTakesBlackoutAndTheCloseWhileACommandRuns) {
    std::mutex mutex;
    std::vector<std::string> log;
    auto note = [&](std::string line) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(line));
    };
    std::promise<void> running;
    std::promise<void> release;
    std::thread::id window_thread;
    std::thread::id command_thread;
    app::AppHooks hooks;
    hooks.dispatch = [&, released = release.get_future().share()](app::Host&,
                                                                  app::Request& request) {
        if (request.name != "save") {
            return false;
        }
        command_thread = std::this_thread::get_id();
        running.set_value();
        released.wait();
        note("save done");
        request.responder.answer_json("{}");
        return true;
    };
    hooks.on_command_arrival = [&](app::Host&, app::Request& request) {
        note("arrival " + request.name);
        return false;
    };
    hooks.on_exit_request = [&](app::Host&) { note("exit request"); };
    hooks.on_run_event = [&](app::Host&, app::RunEvent event) {
        if (event == app::RunEvent::exit) {
            note("exit step");
        }
    };
    std::vector<std::string> windows;
    auto front_end = std::make_unique<FakeFrontEnd>(windows);
    FakeFrontEnd* fake = front_end.get();
    fake->script_ = [&](FakeFrontEnd& window) {
        window_thread = std::this_thread::get_id();
        window.submit("save");
        running.get_future().wait();
        window.submit("blackout");
        window.close();
        release.set_value();
    };
    auto app =
        Application::build(std::move(hooks), testing::test_context(), {}, std::move(front_end));
    ASSERT_TRUE(app.ok()) << app.message();
    std::ostringstream errors;
    EXPECT_EQ(app.value()->run(errors), 0);
    const std::vector<std::string> expected = {"arrival save", "arrival blackout", "exit request",
                                               "save done", "exit step"};
    EXPECT_EQ(log, expected);
    const std::vector<std::string> answers = {"save: {}",
                                              "blackout: " + std::string(app::unanswered_text)};
    EXPECT_EQ(fake->answers(), answers);
    EXPECT_NE(window_thread, command_thread);
}

// What the user committed lands at the close: the save running finishes, then the rig edits
// that waited behind it and those the page hands over at the close run, in order; what would
// light or only reads is answered as ended. The streams' end came first, at the close.
TEST(FrontEnd, AtTheCloseTheRigEditsQueuedAndHandedOverRunAndTheRestAreDropped) {
    std::mutex mutex;
    std::vector<std::string> log;
    auto note = [&](std::string line) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(line));
    };
    std::promise<void> running;
    std::promise<void> release;
    app::AppHooks hooks;
    hooks.dispatch = [&, released = release.get_future().share()](app::Host&,
                                                                  app::Request& request) {
        if (request.name == "edit save") {
            running.set_value();
            released.wait();
        }
        note("ran " + request.name);
        request.responder.answer_json("{}");
        return true;
    };
    hooks.runs_at_exit = [](const app::Request& request) {
        return request.name.starts_with("edit");
    };
    hooks.on_exit_request = [&](app::Host&) { note("exit request"); };
    hooks.on_run_event = [&](app::Host&, app::RunEvent event) {
        if (event == app::RunEvent::exit) {
            note("exit step");
        }
    };
    std::vector<std::string> windows;
    auto front_end = std::make_unique<FakeFrontEnd>(windows);
    FakeFrontEnd* fake = front_end.get();
    fake->script_ = [&](FakeFrontEnd& window) {
        window.submit("edit save");
        running.get_future().wait();
        for (const char* name : {"chase", "edit 1", "state", "edit 2"}) {
            window.submit(name);
        }
        window.close();
        release.set_value();
    };
    fake->hand_over_script_ = [&](FakeFrontEnd& window) {
        note("hand over");
        window.submit("edit 3");
        window.submit("check");
    };
    auto app =
        Application::build(std::move(hooks), testing::test_context(), {}, std::move(front_end));
    ASSERT_TRUE(app.ok()) << app.message();
    std::ostringstream errors;
    EXPECT_EQ(app.value()->run(errors), 0);
    const std::vector<std::string> expected = {"exit request", "hand over",  "ran edit save",
                                               "ran edit 1",   "ran edit 2", "ran edit 3",
                                               "exit step"};
    EXPECT_EQ(log, expected);
    const std::string ended = ": " + std::string(app::unanswered_text);
    const std::vector<std::string> answers = {"edit save: {}", "chase" + ended, "edit 1: {}",
                                              "state" + ended, "edit 2: {}",    "edit 3: {}",
                                              "check" + ended};
    EXPECT_EQ(fake->answers(), answers);
}

}  // namespace
}  // namespace quillmark::shell
