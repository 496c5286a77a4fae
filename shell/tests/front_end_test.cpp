// The application with a window system's front end: the window opens from the settings before
// the setup step, a window that fails stops the run, and closing it runs the exit step.
#include <gtest/gtest.h>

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
    explicit FakeFrontEnd(std::vector<std::string>& log, std::string failure = {})
        : log_(log), failure_(std::move(failure)) {}

    MainLoop& loop() override { return loop_; }
    varnel::model::Result<void> open_window(const app::config::WindowSettings& settings,
                                            const std::string& address,
                                            std::function<void()> on_close) override {
        if (!failure_.empty()) {
            return varnel::model::make_error(failure_);
        }
        log_.push_back("open " + settings.label + " " + settings.title);
        address_ = address;
        on_close_ = std::move(on_close);
        // The user closes the window once the run is under way.
        loop_.post([this] { on_close_(); });
        return {};
    }
    void close_windows() override { log_.push_back("close windows"); }

    std::string address_;

  private:
    std::vector<std::string>& log_;
    std::string failure_;
    QueueLoop loop_;
    std::function<void()> on_close_;
};

struct Run {
    int code = -1;
    std::string errors;
    std::vector<std::string> log;
    std::string window_address;
    std::string page_address;
};

Run run_with(std::string failure) {
    Run result;
    app::AppHooks hooks;
    hooks.setup = [&](app::Host&) -> varnel::model::Result<void> {
        result.log.push_back("setup");
        return {};
    };
    hooks.on_run_event = [&](app::Host&, app::RunEvent event) {
        if (event == app::RunEvent::exit) {
            result.log.push_back("exit step");
        }
    };
    auto front_end = std::make_unique<FakeFrontEnd>(result.log, std::move(failure));
    auto* fake = front_end.get();
    auto app =
        Application::build(std::move(hooks), testing::test_context(), {}, std::move(front_end));
    EXPECT_TRUE(app.ok()) << app.message();
    if (!app) {
        return result;
    }
    std::ostringstream errors;
    result.code = app.value()->run(errors);
    result.errors = errors.str();
    result.window_address = fake->address_;
    result.page_address = app.value()->page_address();
    return result;
}

TEST(FrontEnd, WindowOpensBeforeSetupAndClosingItRunsTheExitStep) {
    const auto run = run_with({});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> expected = {"open main Quillmark", "setup", "exit step",
                                               "close windows"};
    EXPECT_EQ(run.log, expected);
    EXPECT_EQ(run.window_address, run.page_address);
}

TEST(FrontEnd, AWindowThatFailsStopsTheRunBeforeSetup) {
    const auto run = run_with("no such screen");
    EXPECT_EQ(run.code, 101);
    EXPECT_EQ(run.errors, "Failed to setup app: no such screen\n");
    const std::vector<std::string> expected = {"close windows"};
    EXPECT_EQ(run.log, expected);
}

}  // namespace
}  // namespace quillmark::shell
