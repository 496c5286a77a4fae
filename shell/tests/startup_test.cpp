/*
 * Tests the startup path: the application context is built on a thread of its own with a large
 * stack, failures become fixed one-line texts, run_app reports a failed start and serves without a
 * window, and the command line becomes start options. The tests call
 * build_context_on_startup_thread, run_app and parse_start_options directly with makers they
 * supply. run_app takes the hooks, the embedded page, a context maker, a front-end maker and a
 * callback that ends the process with a code; here that callback only records the code, so the
 * test process goes on.
 */
#include "quillmark/shell/startup.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <thread>

#include "test_page.hpp"

namespace quillmark::shell {
namespace {

namespace config = app::config;

TEST(Startup, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    std::thread::id builder;
    // The maker records which thread runs it and that thread's stack size, then builds the real
    // context, so the test sees both without changing the result.
    const ContextMaker make = [&](config::EmbeddedFiles files) {
        builder = std::this_thread::get_id();
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        return config::make_app_context(files);
    };
    auto context = build_context_on_startup_thread(testing::test_page(), make);
    ASSERT_TRUE(context.ok()) << context.message();
    // At least, not equal: the thread library may round the requested stack size up.
    EXPECT_GE(stack, startup_stack_size);
    // A different thread id shows the build left the calling thread.
    EXPECT_NE(builder, std::this_thread::get_id());
}

TEST(Startup, FailuresGiveTheirTexts) {
    const ContextMaker failing = [](config::EmbeddedFiles) -> base::Result<config::AppContext> {
        return base::make_error("bad built-in text");
    };
    auto failed = build_context_on_startup_thread(testing::test_page(), failing);
    ASSERT_FALSE(failed.ok());
    // The maker's own text is not passed on; a failed build is reported with one fixed text.
    EXPECT_EQ(failed.message(), "the generated application context failed during creation");

    // A stack no address space can hold: the thread cannot be created.
    auto no_thread = build_context_on_startup_thread(
        testing::test_page(), config::build_context_on_thread, std::size_t{1} << 47);
    ASSERT_FALSE(no_thread.ok());
    // The prefix names 8MiB even though a far larger stack was asked for here, and the OS error
    // number follows in parentheses.
    EXPECT_TRUE(no_thread.message().starts_with("unable to create thread with 8MiB stack: "))
        << no_thread.message();
    EXPECT_NE(no_thread.message().find(" (os error "), std::string::npos);
}

TEST(Startup, RunAppEndsWithCode101AndOneLineBeforeAnyWindow) {
    // A port already taken makes the application fail to build.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel choose a free loopback port; getsockname below reads back
    // which one, and the listening socket keeps it taken until close at the end.
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const auto port = ntohs(address.sin_port);

    const struct {
        const char* what;
        ContextMaker make;
        std::uint16_t port;
        std::string error_line;
    } cases[] = {
        {"context fails",
         [](config::EmbeddedFiles) -> base::Result<config::AppContext> {
             return base::make_error("x");
         },
         0, "the generated application context failed during creation\n"},
        {"port taken", config::build_context_on_thread, port,
         "error while starting Quillmark: can't listen on 127.0.0.1:" + std::to_string(port) +
             ": Address already in use (os error 98)\n"},
    };
    for (const auto& c : cases) {
        StartOptions options;
        options.serve.port = c.port;
        std::ostringstream out, err;
        bool ended = false;
        // The end callback must not fire: a start that fails returns fatal_exit_code to the caller
        // instead of ending the process.
        const int code = run_app({{}, testing::test_page(), c.make, {}, [&](int) { ended = true; }},
                                 options, out, err);
        EXPECT_FALSE(ended) << c.what << ": a start that failed returns its code";
        EXPECT_EQ(code, fatal_exit_code) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
        EXPECT_EQ(err.str(), c.error_line) << c.what;
    }
    close(taken);
}

TEST(Startup, WithoutAWindowItServesAndSaysWhyOnItsFirstLine) {
    const struct {
        const char* what;
        bool window;
        FrontEndMaker make;
        std::string first_line;
    } cases[] = {
        {"no display", true,
         []() -> base::Result<std::unique_ptr<FrontEnd>> { return base::make_error("no display"); },
         "No window (no display): running as --serve"},
        {"built without", true, nullptr,
         "No window (this build has no window): running as --serve"},
        {"--serve", false, nullptr, ""},
    };
    for (const auto& c : cases) {
        app::AppHooks hooks;
        // Asking for exit during setup ends the run as soon as it has started serving, so run_app
        // returns quickly.
        hooks.setup = [](app::Host& host) -> base::Result<void> {
            host.request_exit();
            return {};
        };
        StartOptions options;
        options.window = c.window;
        std::ostringstream out, err;
        // The program ends the process with the code once the run has ended.
        std::optional<int> ended_with;
        const int code =
            run_app({std::move(hooks), testing::test_page(), config::build_context_on_thread,
                     c.make, [&](int exit_code) { ended_with = exit_code; }},
                    options, out, err);
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(ended_with, 0) << c.what;
        EXPECT_EQ(err.str(), "") << c.what;
        std::istringstream lines(out.str());
        std::string line;
        // In the "--serve" case no reason line is printed, so the address is the very first line.
        if (!c.first_line.empty()) {
            std::getline(lines, line);
            EXPECT_EQ(line, c.first_line) << c.what;
        }
        std::getline(lines, line);
        // After the optional reason, the output is exactly one loopback address carrying the
        // page's token fragment, and nothing more.
        EXPECT_TRUE(line.starts_with("http://127.0.0.1:")) << c.what << ": " << line;
        EXPECT_NE(line.find("/index.html#token="), std::string::npos) << c.what;
        EXPECT_FALSE(std::getline(lines, line)) << c.what;
    }
}

// A port must be a decimal number from 1 to 65535; a missing value, 0, 65536, trailing letters and
// the unknown flag "--window" are all rejected. No arguments means a window and port 0.
TEST(Startup, CommandLine) {
    const struct {
        std::vector<std::string> args;
        bool ok;
        bool window;
        std::uint16_t port;
    } cases[] = {
        {{}, true, true, 0},
        {{"--serve"}, true, false, 0},
        {{"--serve", "--port", "8123"}, true, false, 8123},
        {{"--port", "65535"}, true, true, 65535},
        {{"--port"}, false, false, 0},
        {{"--port", "0"}, false, false, 0},
        {{"--port", "65536"}, false, false, 0},
        {{"--port", "12x"}, false, false, 0},
        {{"--window"}, false, false, 0},
    };
    for (const auto& c : cases) {
        const auto options = parse_start_options(c.args);
        ASSERT_EQ(options.ok(), c.ok) << ::testing::PrintToString(c.args);
        // Window and port are only checked for command lines that were accepted.
        if (c.ok) {
            EXPECT_EQ(options->window, c.window);
            EXPECT_EQ(options->serve.port, c.port);
        }
    }
}

}  // namespace
}  // namespace quillmark::shell
