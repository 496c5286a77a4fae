// The update's restart starts the program anew in the same process, unless an exit is asked for
// after the restart was: then the run ends and nothing new starts. Each run is a child process,
// since the restart replaces whatever runs it; the "new program" is a shell that leaves a mark.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "quillmark/shell/startup.hpp"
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
