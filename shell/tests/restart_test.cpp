// The update's restart starts the program anew in the same process, unless an exit is asked for
// before or after the restart was: then the run ends and nothing new starts. Each run is a child
// process, since the restart replaces whatever runs it; the "new program" is a shell that leaves
// a mark.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "quillmark/shell/application.hpp"
#include "quillmark/shell/signal_watcher.hpp"
#include "quillmark/shell/startup.hpp"
#include "quillmark/testing/loopback_http_client.hpp"
#include "quillmark/testing/temp_dir.hpp"
#include "test_page.hpp"

namespace quillmark::shell {
namespace {

namespace config = app::config;

struct Outcome {
    int status = -1;
    bool restarted = false;
};

// Runs the program's start in a child: once ready, an update task asks for the restart, and
// `at_exit_step` runs in the exit step, after the request and before the exec.
Outcome run_restart(const std::function<void(app::Host&)>& at_exit_step) {
    quillmark::testing::TempDir dir;
    const std::string restarted = (dir.path() / "restarted").string();
    const pid_t child = fork();
    if (child == 0) {
        app::AppHooks hooks;
        hooks.on_run_event = [&](app::Host& host, app::RunEvent event) {
            if (event == app::RunEvent::ready) {
                host.tasks().spawn([&host] { host.request_restart(); });
            } else if (event == app::RunEvent::exit) {
                at_exit_step(host);
            }
        };
        StartOptions options;
        options.window = false;
        options.serve.program_file = "/bin/sh";
        options.serve.command_line = {"sh", "-c", "echo > '" + restarted + "'"};
        std::ostringstream out, err;
        const int code =
            run_app({std::move(hooks), testing::test_page(), config::build_context_on_thread,
                     nullptr, [](int c) { _exit(c); }},
                    options, out, err);
        _exit(code);
    }
    Outcome outcome;
    if (child < 0) {
        ADD_FAILURE() << "no child process";
        return outcome;
    }
    waitpid(child, &outcome.status, 0);
    outcome.restarted = std::filesystem::exists(restarted);
    return outcome;
}

TEST(Restart, StartsTheProgramAnewWhenNothingElseIsAskedFor) {
    const Outcome outcome = run_restart([](app::Host&) {});
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
    EXPECT_TRUE(outcome.restarted);
}

TEST(Restart, AnExitAskedForAfterTheRestartWins) {
    const struct {
        const char* what;
        std::function<void(app::Host&)> ask;
    } cases[] = {
        {"an exit request", [](app::Host& host) { host.request_exit(); }},
        // The watcher takes it, or it is still waiting when the restart looks: either way.
        {"SIGTERM", [](app::Host&) { kill(getpid(), SIGTERM); }},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_restart(c.ask);
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
            << c.what << ": " << outcome.status;
        EXPECT_FALSE(outcome.restarted) << c.what;
    }
}

// A count one thread raises and another waits for, with a bound far beyond any wait that works.
class Count {
  public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    bool wait(int at_least = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return count_ >= at_least; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// What happens while one command of the page runs, given the host, the count of exit requests
// the application heard of and the count of restart askers that went on; false when something
// it waited for never came.
using InCommand = std::function<bool(app::Host&, Count& exits_heard, Count& askers_returned)>;

// Runs the program with its bridge and its signal watcher in a child; the page sends one
// command, and `in_command` runs in it; a restart the run ends wanting is then made. The child
// ends with 0, or 3 when `in_command` found something missing.
Outcome run_in_command(const InCommand& in_command) {
    quillmark::testing::TempDir dir;
    const std::string restarted = (dir.path() / "restarted").string();
    const pid_t child = fork();
    if (child == 0) {
        block_exit_signals();
        Count exits_heard, askers_returned;
        std::atomic<bool> all_came = true;
        app::AppHooks hooks;
        hooks.on_exit_request = [&](app::Host&) { exits_heard.raise(); };
        hooks.dispatch = [&](app::Host& host, app::Request& request) {
            if (!in_command(host, exits_heard, askers_returned)) {
                all_came = false;
            }
            request.responder.answer_json("{}");
            return true;
        };
        ServeOptions options;
        options.program_file = "/bin/sh";
        options.command_line = {"sh", "-c", "echo > '" + restarted + "'"};
        auto built = Application::build(std::move(hooks), testing::test_context(), options);
        if (!built) {
            _exit(2);
        }
        auto& app = *built.value();
        auto signals = SignalWatcher::start([&app] { app.request_exit(); });
        if (!signals) {
            _exit(2);
        }
        const std::string address = app.page_address();
        const std::string token = address.substr(address.find("#token=") + 7);
        std::thread page([&] {
            quillmark::testing::HttpClient client("127.0.0.1", app.port());
            client.Post("/ipc/command",
                        {{"Origin", "http://127.0.0.1:" + std::to_string(app.port())},
                         {"X-Quillmark-Token", token}},
                        "{}", "application/json");
        });
        std::ostringstream errors;
        const int code = app.run(errors);
        page.join();
        if (app.restart_wanted()) {
            signals.value().reset();
            app.restart(errors);
        }
        _exit(code != 0 ? code : all_came ? 0 : 3);
    }
    Outcome outcome;
    if (child < 0) {
        ADD_FAILURE() << "no child process";
        return outcome;
    }
    waitpid(child, &outcome.status, 0);
    outcome.restarted = std::filesystem::exists(restarted);
    return outcome;
}

// Whichever comes first, an exit asked for while a command runs leaves no new program: an exit
// request or a signal before an update's task asks for the restart (that task then goes on at
// once), or one after it.
TEST(Restart, AnExitAskedForWhileACommandRunsWinsInEitherOrder) {
    const auto restart_from_a_task = [](app::Host& host, Count& returned) {
        host.tasks().spawn([&host, &returned] {
            host.request_restart();
            returned.raise();
        });
    };
    const struct {
        const char* what;
        InCommand in_command;
    } cases[] = {
        {"an exit request, then the restart",
         [&](app::Host& host, Count&, Count& returned) {
             host.request_exit();
             restart_from_a_task(host, returned);
             return returned.wait();
         }},
        {"SIGTERM, then the restart",
         [&](app::Host& host, Count& exits, Count& returned) {
             kill(getpid(), SIGTERM);
             const bool heard = exits.wait();
             restart_from_a_task(host, returned);
             return heard && returned.wait();
         }},
        {"the restart, then an exit request",
         [&](app::Host& host, Count& exits, Count& returned) {
             restart_from_a_task(host, returned);
             const bool asked = exits.wait();  // the restart's own
             host.request_exit();
             return asked;
         }},
        {"the restart, then SIGTERM",
         [&](app::Host& host, Count& exits, Count& returned) {
             restart_from_a_task(host, returned);
             const bool asked = exits.wait();
             kill(getpid(), SIGTERM);
             return asked && exits.wait(2);
         }},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_in_command(c.in_command);
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
            << c.what << ": " << outcome.status << " (3: a wait ran out)";
        EXPECT_FALSE(outcome.restarted) << c.what;
    }
}

// An exit signal sent while the old program was already on its way into the new one stays
// pending across the exec: the new program ends at once, before it sets anything up.
TEST(Restart, AProgramStartedWithAnExitSignalWaitingEndsAtOnce) {
    const pid_t child = fork();
    if (child == 0) {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
        kill(getpid(), SIGTERM);
        app::AppHooks hooks;
        bool set_up = false;
        hooks.setup = [&](app::Host&) -> base::Result<void> {
            set_up = true;
            return {};
        };
        StartOptions options;
        options.window = false;
        std::ostringstream out, err;
        const int code = run_app({std::move(hooks), testing::test_page(),
                                  config::build_context_on_thread, nullptr, nullptr},
                                 options, out, err);
        _exit(code == 0 && !set_up && out.str().empty() ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace quillmark::shell
