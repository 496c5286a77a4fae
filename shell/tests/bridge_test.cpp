// The program's bridge as the page sees it: real HTTP on loopback, the main loop on a thread
// of its own standing in for the main thread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "quillmark/base/os_error.hpp"
#include "quillmark/shell/application.hpp"
#include "quillmark/shell/command_stamp.hpp"
#include "quillmark/shell/page_policy.hpp"
#include "quillmark/testing/loopback_http_client.hpp"
#include "test_page.hpp"
#include "without_threads.hpp"

namespace quillmark::shell {
namespace {

using quillmark::testing::connect_loopback;
using quillmark::testing::Headers;
using quillmark::testing::HttpClient;
using quillmark::testing::Response;
using quillmark::testing::send_all;

constexpr std::size_t test_body_limit = 1024;
constexpr std::chrono::milliseconds test_deadline{500};

// Reads until the server ends the connection. False when the wait for it ran out first.
bool ended_by_server(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (got < 0 && errno != EINTR) {
            return false;
        }
    }
}

class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // a refused upload may find the socket closed
        app::AppHooks hooks;
        hooks.setup = [this](app::Host&) -> base::Result<void> {
            loop_thread_ = std::this_thread::get_id();
            record("setup");
            return {};
        };
        hooks.dispatch = [this](app::Host& host, app::Request& request) {
            return dispatch(host, request);
        };
        hooks.on_run_event = [this](app::Host&, app::RunEvent event) {
            record(event == app::RunEvent::ready            ? "ready"
                   : event == app::RunEvent::exit_requested ? "exit_requested"
                                                            : "exit");
        };
        hooks.on_command_arrival = [this](app::Host&, app::Request& request) {
            if (request.name == "kept_slow_to_arrive") {
                // Still on its way in when the exit is asked for.
                std::unique_lock lock(mutex_);
                events_.push_back("arriving");
                arrived_.notify_all();
                released_.wait(lock, [this] { return release_; });
            }
            ++arrivals_;
            std::lock_guard lock(mutex_);
            stamps_.push_back(request.stamp);
            return false;
        };
        hooks.on_exit_request = [this](app::Host&) {
            record(in_flight_ > 0 ? "exit request during a command" : "exit request");
        };
        hooks.save_at_exit = [this](app::Host&) -> base::Result<void> {
            record("save at exit");
            if (!save_failure_.empty()) {
                return base::make_error(save_failure_);
            }
            return {};
        };
        // What the application keeps at the exit, in these tests.
        hooks.runs_at_exit = [](const app::Request& request) {
            return request.name.starts_with("kept");
        };
        ServeOptions options;
        options.body_limit = test_body_limit;
        options.request_deadline = test_deadline;
        auto built = Application::build(std::move(hooks), testing::test_context(), options);
        ASSERT_TRUE(built.ok()) << built.message();
        app_ = std::move(built.value());
        const auto address = app_->page_address();
        token_ = address.substr(address.find("#token=") + 7);
        host_ = "127.0.0.1:" + std::to_string(app_->port());
        origin_ = "http://" + host_;
        main_ = std::thread([this] { exit_code_ = app_->run(errors_); });
    }

    void TearDown() override {
        if (main_.joinable()) {
            app_->request_exit();
            main_.join();
        }
    }

    bool dispatch(app::Host& host, app::Request& request) {
        const int running = ++in_flight_;
        EXPECT_EQ(running, 1) << "commands overlapped";
        EXPECT_EQ(std::this_thread::get_id(), loop_thread_.load());
        record("command " + request.name);
        // The count drops before the answer goes out: a test that acts on an answer (an exit
        // request) finds the command over.
        auto over = std::make_shared<std::atomic<bool>>(false);
        auto end = [this, over] {
            if (!over->exchange(true)) {
                --in_flight_;
            }
        };
        request.responder = app::Responder([end, inner = std::make_shared<app::Responder>(std::move(
                                                     request.responder))](app::Answer answer) {
            end();
            inner->answer(std::move(answer));
        });
        bool handled = true;
        if (request.name == "echo") {
            request.responder.answer_json(request.args.is_bytes ? "\"bytes\"" : request.args.body);
        } else if (request.name == "raw") {
            request.responder.answer_bytes(std::string("\x00\x01\xff", 3));
        } else if (request.name == "fail") {
            request.responder.answer_error("it \"broke\"");
        } else if (request.name == "fail_controls") {
            request.responder.answer_error(
                "a\bb\fc\x01"
                "d\xc3\xa9");
        } else if (request.name == "twice") {
            request.responder.answer_json("1");
            request.responder.answer_json("2");
        } else if (request.name == "held") {
            std::lock_guard lock(mutex_);
            held_.push_back(std::move(request.responder));  // answered by nobody while it runs
        } else if (request.name == "blocking") {
            // Runs like a save whose flush takes its time, until the test lets it go.
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return release_; });
            request.responder.answer_json("\"saved\"");
        } else if (request.name.starts_with("kept")) {
            request.responder.answer_json("\"kept\"");
        } else if (request.name == "ordered") {
            record("ran " + request.args.body);
            request.responder.answer_json(request.args.body);
        } else if (request.name == "silent") {
            // handled, but the answer is forgotten
        } else if (request.name == "until_closing") {
            // Waits like an update check on a network that never answers.
            host.tasks().spawn(
                [request = std::move(request), stop = host.tasks().stopping()]() mutable {
                    std::mutex mutex;
                    std::condition_variable_any closing;
                    std::unique_lock lock(mutex);
                    closing.wait(lock, stop, [] { return false; });
                    request.responder.answer_error("closing");
                });
        } else if (request.name == "later") {
            host.tasks().spawn([request = std::move(request)]() mutable {
                request.responder.answer_json("\"from a task\"");
            });
        } else {
            handled = false;
        }
        end();
        return handled;
    }

    void record(std::string what) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(what));
        arrived_.notify_all();
    }
    std::size_t commands_run() {
        std::lock_guard lock(mutex_);
        return std::count_if(events_.begin(), events_.end(),
                             [](const std::string& e) { return e.starts_with("command "); });
    }

    Headers good_headers() const { return {{"Origin", origin_}, {"X-Quillmark-Token", token_}}; }
    // Our page's headers with where and when the command was made (a header is left out when
    // empty).
    Headers stamped(const std::string& page, const std::string& seq,
                    const std::string& made = "") const {
        auto headers = good_headers();
        if (!page.empty()) {
            headers.emplace("X-Quillmark-Page", page);
        }
        if (!seq.empty()) {
            headers.emplace("X-Quillmark-Seq", seq);
        }
        if (!made.empty()) {
            headers.emplace("X-Quillmark-Made", made);
        }
        return headers;
    }
    std::vector<app::CommandStamp> stamps() {
        std::lock_guard lock(mutex_);
        return stamps_;
    }
    // The bodies of the `ordered` commands, in the order they ran.
    std::vector<std::string> ran() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> bodies;
        for (const auto& e : events_) {
            if (e.starts_with("ran ")) {
                bodies.push_back(e.substr(4));
            }
        }
        return bodies;
    }
    std::optional<Response> post(const std::string& path, const Headers& headers,
                                 const std::string& body = "{}",
                                 const char* type = "application/json") {
        HttpClient client("127.0.0.1", app_->port());
        return client.Post(path.c_str(), headers, body, type);
    }

    std::unique_ptr<Application> app_;
    std::thread main_;
    std::atomic<std::thread::id> loop_thread_;
    std::atomic<int> in_flight_ = 0;
    std::atomic<int> arrivals_ = 0;
    int exit_code_ = -1;
    std::ostringstream errors_;
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::string token_, host_, origin_;
    std::vector<app::Responder> held_;  // guarded by mutex_
    std::condition_variable released_;
    std::vector<app::CommandStamp> stamps_;  // guarded by mutex_, as each command arrived
    std::condition_variable arrived_;
    bool release_ = false;      // guarded by mutex_
    std::string save_failure_;  // what the save at the exit fails with; set before the exit
};

TEST_F(BridgeTest, ServesTheEmbeddedPageWithItsPolicy) {
    HttpClient client("127.0.0.1", app_->port());
    auto page = client.Get("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, testing::test_page_html);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' " +
                  std::string(testing::test_script_hash) + "; connect-src 'self'");
    auto script = client.Get("/a.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->body, "console.log(1);\n");
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

    for (const char* missing : {"/", "/INDEX.HTML", "/index.html.bak"}) {
        auto res = client.Get(missing);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << missing;
    }
    auto foreign = client.Get("/index.html", {{"Host", "attacker.example:" + host_.substr(10)}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
}

TEST_F(BridgeTest, RefusesEveryRequestThatIsNotFromOurPageAndRunsNothing) {
    const auto with = [&](std::string name, std::string value) {
        auto headers = good_headers();
        headers.erase(name);
        if (!value.empty()) {
            headers.emplace(name, value);
        }
        return headers;
    };
    auto wrong_token = token_;
    wrong_token.back() = wrong_token.back() == '0' ? '1' : '0';
    auto two_tokens = good_headers();
    two_tokens.emplace("X-Quillmark-Token", token_);
    const struct {
        const char* what;
        Headers headers;
        std::string body;
        const char* type;
        int status;
    } cases[] = {
        {"no token", with("X-Quillmark-Token", ""), "{}", "application/json", 403},
        {"wrong token", with("X-Quillmark-Token", wrong_token), "{}", "application/json", 403},
        {"short token", with("X-Quillmark-Token", token_.substr(1)), "{}", "application/json", 403},
        {"token twice", two_tokens, "{}", "application/json", 403},
        {"no origin", with("Origin", ""), "{}", "application/json", 403},
        {"foreign origin", with("Origin", "http://evil.example"), "{}", "application/json", 403},
        {"localhost origin", with("Origin", "http://localhost:" + host_.substr(10)), "{}",
         "application/json", 403},
        {"null origin", with("Origin", "null"), "{}", "application/json", 403},
        {"foreign host", with("Host", "evil.example"), "{}", "application/json", 403},
        {"host without port", with("Host", "127.0.0.1"), "{}", "application/json", 403},
        {"localhost host", with("Host", "localhost:" + host_.substr(10)), "{}", "application/json",
         403},
        {"form post", good_headers(), "a=1", "application/x-www-form-urlencoded", 415},
        {"oversized body", good_headers(), std::string(test_body_limit + 1, ' '),
         "application/json", 413},
        // Where a command was made is a page and its number, both or neither, and a time, each
        // once and well formed.
        {"a page without a number", stamped("p1", ""), "{}", "application/json", 400},
        {"a number without a page", stamped("", "1"), "{}", "application/json", 400},
        {"number 0", stamped("p1", "0"), "{}", "application/json", 400},
        {"a number that is not one", stamped("p1", "1x"), "{}", "application/json", 400},
        {"a negative number", stamped("p1", "-1"), "{}", "application/json", 400},
        {"a number past 64 bits", stamped("p1", "18446744073709551616"), "{}", "application/json",
         400},
        {"a page id with a slash", stamped("p/1", "1"), "{}", "application/json", 400},
        {"a page id too long", stamped(std::string(65, 'a'), "1"), "{}", "application/json", 400},
        {"two numbers",
         [&] {
             auto headers = stamped("p1", "1");
             headers.emplace("X-Quillmark-Seq", "2");
             return headers;
         }(),
         "{}", "application/json", 400},
        {"a time that is no number", stamped("p1", "1", "soon"), "{}", "application/json", 400},
        {"a negative time", stamped("", "", "-5"), "{}", "application/json", 400},
        {"a time past what a stamp holds", stamped("", "", "9007199254741"), "{}",
         "application/json", 400},
        {"two times",
         [&] {
             auto headers = stamped("p1", "1", "5");
             headers.emplace("X-Quillmark-Made", "6");
             return headers;
         }(),
         "{}", "application/json", 400},
    };
    for (const auto& c : cases) {
        auto res = post("/ipc/echo", c.headers, c.body, c.type);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
        EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << c.what;
    }
    EXPECT_EQ(commands_run(), 0u);
    // The same command from our page runs.
    auto res = post("/ipc/echo", good_headers(), std::string(test_body_limit, ' '));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(commands_run(), 1u);
}

TEST_F(BridgeTest, AnswersEachCommandOnceInTheContractsForm) {
    const struct {
        std::string path;
        int status;
        std::string type;
        std::string body;
    } cases[] = {
        {"/ipc/echo", 200, "application/json", R"({"a":[1,"x"]})"},
        {"/ipc/raw", 200, "application/octet-stream", std::string("\x00\x01\xff", 3)},
        {"/ipc/fail", 400, "application/json", R"("it \"broke\"")"},
        // Error texts are escaped as every other JSON string the program writes.
        {"/ipc/fail_controls", 400, "application/json", R"("a\bb\fc\u0001dé")"},
        {"/ipc/twice", 200, "application/json", "1"},
        // Let go without an answer: a kind of its own, told from a failure by its status.
        {"/ipc/silent", 409, "application/json", R"("The command ended without an answer")"},
        {"/ipc/later", 200, "application/json", R"("from a task")"},
        {"/ipc/nope", 400, "application/json", R"("Command nope not found")"},
        {"/ipc/plugin%3Aapp%7Cversion", 200, "application/json", R"("0.1.1")"},
        {"/ipc/plugin%3Awindow%7Cclose", 400, "application/json",
         R"("Command plugin:window|close not allowed by ACL")"},
    };
    for (const auto& c : cases) {
        auto res = post(c.path, good_headers(), R"({"a":[1,"x"]})");
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
    }
    auto bytes = post("/ipc/echo", good_headers(), "\x01\x02", "application/octet-stream");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->body, "\"bytes\"");
}

// Nothing waits for a command its page sent before it: connections overtake each other, and
// one that never comes holds nothing up. Each command reaches the core with where and when it
// was made, and none later than its arrival.
TEST_F(BridgeTest, ACommandGoesOnWithItsStampAndWaitsForNoEarlierOne) {
    const auto before = wall_clock_us();
    auto later = post("/ipc/ordered", stamped("p1", "2", "1000"), "2");
    auto biggest = post("/ipc/ordered", stamped("p1", "18446744073709551615"), "3");
    auto future = post("/ipc/ordered", stamped("p2", "1", "9007199254740"), "4");
    auto plain = post("/ipc/ordered", good_headers(), "5");
    const auto after = wall_clock_us();
    for (const auto& res : {later, biggest, future, plain}) {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    EXPECT_EQ(ran(), (std::vector<std::string>{"2", "3", "4", "5"}));
    const auto got = stamps();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (app::CommandStamp{"p1", 2, 1'000'000}));
    EXPECT_EQ(got[1].seq, 18446744073709551615u);
    for (std::size_t i = 1; i < got.size(); ++i) {
        // No time given, or one past the arrival: the arrival.
        EXPECT_GE(got[i].made_us, before) << i;
        EXPECT_LE(got[i].made_us, after) << i;
    }
    EXPECT_EQ(got[3].page, "");
    EXPECT_EQ(got[3].seq, 0u);
}

TEST_F(BridgeTest, CommandsFromManyConnectionsRunOneAtATimeOnTheMainLoop) {
    std::vector<std::thread> pages;
    std::atomic<int> ok = 0;
    for (int p = 0; p < 4; ++p) {
        pages.emplace_back([&, p] {
            HttpClient client("127.0.0.1", app_->port());
            for (int i = 0; i < 20; ++i) {
                const auto body = "[" + std::to_string(p) + "," + std::to_string(i) + "]";
                auto res = client.Post("/ipc/echo", good_headers(), body, "application/json");
                ok += res && res->status == 200 && res->body == body;
            }
        });
    }
    for (auto& page : pages) {
        page.join();
    }
    EXPECT_EQ(ok, 80);
    EXPECT_EQ(commands_run(), 80u);
}

TEST_F(BridgeTest, RequestsSentBackToBackOnOneConnectionAreAnsweredInOrder) {
    const int fd = connect_loopback(app_->port());
    ASSERT_GE(fd, 0);
    const auto command = [&](const std::string& body) {
        return "POST /ipc/echo HTTP/1.1\r\nHost: " + host_ + "\r\nOrigin: " + origin_ +
               "\r\nX-Quillmark-Token: " + token_ +
               "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    ASSERT_TRUE(send_all(fd, command("[1]") + "HEAD /index.html HTTP/1.1\r\nHost: " + host_ +
                                 "\r\n\r\n" + command("[2]")));
    std::string got;
    char buffer[4096];
    while (got.find("[2]") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    const auto first = got.find("\r\n\r\n[1]");
    const auto page = got.find("Content-Length: " + std::to_string(testing::test_page_html.size()));
    EXPECT_NE(first, std::string::npos) << got;
    EXPECT_NE(page, std::string::npos) << got;
    EXPECT_LT(first, page);
    EXPECT_EQ(got.find("<!doctype"), std::string::npos) << "an answer to HEAD has no body";
    EXPECT_EQ(got.find("Connection: close"), std::string::npos);
    close(fd);
}

// Connections that trickle their head in, and more idle ones than the bridge keeps open, hold
// up nobody: the page's commands are answered meanwhile and the tricklers are dropped at
// their deadline, long before their heads could have arrived.
TEST_F(BridgeTest, SlowAndIdleConnectionsHoldUpNoCommand) {
    const std::string head = "POST /ipc/echo HTTP/1.1\r\nHost: " + host_ +
                             "\r\nX-Padding: " + std::string(200, 'x') + "\r\n\r\n";
    std::vector<int> tricklers;
    for (int i = 0; i < 16; ++i) {
        tricklers.push_back(connect_loopback(app_->port()));
        ASSERT_GE(tricklers.back(), 0);
    }
    std::atomic<bool> head_completed = false;
    std::atomic<int> dropped = 0;
    std::thread trickle([&] {
        // One byte on each still-open connection every 20 ms: a head takes seconds.
        std::vector<bool> open(tricklers.size(), true);
        for (std::size_t sent = 0; sent < head.size() && dropped < int(tricklers.size()); ++sent) {
            for (std::size_t t = 0; t < tricklers.size(); ++t) {
                char probe;
                const ssize_t got = recv(tricklers[t], &probe, 1, MSG_DONTWAIT | MSG_PEEK);
                if (open[t] && (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
                                send(tricklers[t], &head[sent], 1, MSG_NOSIGNAL) != 1)) {
                    open[t] = false;
                    ++dropped;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        head_completed = dropped < int(tricklers.size());
    });
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        const int fd = connect_loopback(app_->port());
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    HttpClient page("127.0.0.1", app_->port());
    for (int i = 0; i < 20; ++i) {
        const auto body = "[" + std::to_string(i) + "]";
        auto res = page.Post("/ipc/echo", good_headers(), body, "application/json");
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->body, body);
    }
    trickle.join();
    EXPECT_FALSE(head_completed) << "a trickling connection was kept open to the end";
    EXPECT_EQ(dropped, 16);
    EXPECT_EQ(commands_run(), 20u);
    for (int fd : tricklers) {
        close(fd);
    }
    for (int fd : idle) {
        close(fd);
    }
}

// The exit is held up by no connection: idle, half a head, half a body, or a command whose
// answer never comes. Each is closed, and the run still ends with code 0.
TEST_F(BridgeTest, TheRunEndsWhateverConnectionsAreOpen) {
    const std::string command_head = "POST /ipc/held HTTP/1.1\r\nHost: " + host_ +
                                     "\r\nOrigin: " + origin_ + "\r\nX-Quillmark-Token: " + token_ +
                                     "\r\nContent-Type: application/json\r\n";
    const std::string sends[] = {
        "",
        "GET /index.html HTTP/1.1\r\nHo",
        command_head + "Content-Length: 10\r\n\r\n{\"a\"",
        command_head + "Content-Length: 2\r\n\r\n{}",
    };
    std::vector<int> open;
    for (const auto& bytes : sends) {
        open.push_back(connect_loopback(app_->port()));
        ASSERT_GE(open.back(), 0);
        ASSERT_TRUE(send_all(open.back(), bytes));
    }
    while (commands_run() == 0) {
        std::this_thread::yield();
    }
    app_->request_exit();
    main_.join();
    EXPECT_EQ(exit_code_, 0);
    for (int fd : open) {
        EXPECT_TRUE(ended_by_server(fd));
        close(fd);
    }
}

// A program of another account on this computer gets nothing: its connection is closed at
// accept, unanswered, while our own user is served.
TEST_F(BridgeTest, AnotherAccountsProgramIsClosedAtAccept) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another account";
    }
    const std::string request = "GET /index.html HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only raw calls after fork.
        constexpr int nobody = 65534;
        if (syscall(SYS_setgid, nobody) != 0 || syscall(SYS_setuid, nobody) != 0) {
            _exit(2);
        }
        const int fd = connect_loopback(app_->port(), 10);
        if (fd < 0) {
            _exit(3);
        }
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char byte;
        const ssize_t got = recv(fd, &byte, 1, 0);
        _exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: no other account, 3: not connected";
    HttpClient client("127.0.0.1", app_->port());
    const auto page = client.Get("/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(BridgeTest, ASecondProgramCannotListenOnThePortInUse) {
    ServeOptions options;
    options.port = app_->port();
    auto second = Application::build({}, testing::test_context(), options);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.message(),
              "can't listen on " + host_ + ": " + base::os_error_text(EADDRINUSE));
    auto res = post("/ipc/echo", good_headers());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(BridgeTest, RunEventsComeInOrderAroundTheCommands) {
    auto res = post("/ipc/echo", good_headers());
    ASSERT_TRUE(res);
    app_->request_exit();
    main_.join();
    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(events_, (std::vector<std::string>{"setup", "ready", "command echo", "exit request",
                                                 "save at exit", "exit_requested", "exit"}));
}

// The exit request reaches the application at once, on the asking thread, while the command
// in progress still runs; that command finishes and answers, and only then the loop ends.
TEST_F(BridgeTest, AnExitRequestIsHandedOnWithoutWaitingForTheRunningCommand) {
    std::optional<Response> answer;
    std::thread page([&] { answer = post("/ipc/blocking", good_headers()); });
    while (commands_run() == 0) {
        std::this_thread::yield();
    }
    app_->request_exit();
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(events_.back(), "exit request during a command");
        release_ = true;
    }
    released_.notify_all();
    main_.join();
    page.join();
    EXPECT_EQ(exit_code_, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "\"saved\"");
    EXPECT_EQ(events_, (std::vector<std::string>{"setup", "ready", "command blocking",
                                                 "exit request during a command", "save at exit",
                                                 "exit_requested", "exit"}));
}

// The commands queued behind the one running when the exit is asked for: those the application
// keeps at the exit run and are answered; the others are answered as ended.
TEST_F(BridgeTest, AtTheExitTheQueuedCommandsTheApplicationKeepsRun) {
    std::optional<Response> running;
    std::thread first([&] { running = post("/ipc/blocking", good_headers()); });
    while (commands_run() == 0) {
        std::this_thread::yield();
    }
    const char* queued[] = {"echo", "kept"};
    std::vector<std::optional<Response>> answers(std::size(queued));
    std::vector<std::thread> pages;
    for (std::size_t i = 0; i < std::size(queued); ++i) {
        // Each is in before the exit is asked for.
        const int before = arrivals_;
        pages.emplace_back(
            [&, i] { answers[i] = post(std::string("/ipc/") + queued[i], good_headers()); });
        while (arrivals_ == before) {
            std::this_thread::yield();
        }
    }
    app_->request_exit();
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
    main_.join();
    first.join();
    for (auto& page : pages) {
        page.join();
    }
    EXPECT_EQ(exit_code_, 0);
    ASSERT_TRUE(running && answers[0] && answers[1]);
    EXPECT_EQ(running->body, "\"saved\"");
    EXPECT_EQ(answers[0]->status, 409);
    EXPECT_EQ(answers[0]->body, "\"" + std::string(app::unanswered_text) + "\"");
    EXPECT_EQ(answers[1]->body, "\"kept\"");
    EXPECT_EQ(events_, (std::vector<std::string>{"setup", "ready", "command blocking",
                                                 "exit request during a command", "command kept",
                                                 "save at exit", "exit_requested", "exit"}));
}

// Once the exit was asked for, what a page sends is not taken, not even a command the exit would
// keep: a page that goes on sending cannot hold the exit up.
TEST_F(BridgeTest, ACommandSentAfterTheExitWasAskedForIsNotTaken) {
    std::optional<Response> running;
    std::thread first([&] { running = post("/ipc/blocking", good_headers()); });
    while (commands_run() == 0) {
        std::this_thread::yield();
    }
    app_->request_exit();
    auto late = post("/ipc/kept", good_headers());
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
    main_.join();
    first.join();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->body, "\"saved\"");
    if (late) {  // or the connection ended unanswered as the bridge stopped
        EXPECT_EQ(late->status, 409);
    }
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "command kept"), 0);
}

// A command the bridge was still taking in when the exit was asked for is one of those before
// the exit: kept, it runs.
TEST_F(BridgeTest, ACommandOnItsWayInWhenTheExitIsAskedForRunsAsTheOnesBefore) {
    std::optional<Response> answer;
    std::thread page([&] { answer = post("/ipc/kept_slow_to_arrive", good_headers()); });
    {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] {
            return std::find(events_.begin(), events_.end(), "arriving") != events_.end();
        });
    }
    std::thread asker([&] { app_->request_exit(); });
    {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] {
            return std::find(events_.begin(), events_.end(), "exit request") != events_.end();
        });
        release_ = true;
    }
    released_.notify_all();
    asker.join();
    main_.join();
    page.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "\"kept\"");
    EXPECT_EQ(events_, (std::vector<std::string>{"setup", "ready", "arriving", "exit request",
                                                 "command kept_slow_to_arrive", "save at exit",
                                                 "exit_requested", "exit"}));
}

// A save at the exit that fails is said on the run's error stream, and the run ends with the
// code of unsaved changes; the exit event still follows.
TEST_F(BridgeTest, ASaveThatFailsAtTheExitIsSaidAndEndsTheRunWithItsCode) {
    save_failure_ =
        "Couldn't save the rig: No space left on device (os error 28); the last "
        "changes are not saved";
    ASSERT_TRUE(post("/ipc/echo", good_headers()));  // under way
    app_->request_exit();
    main_.join();
    EXPECT_EQ(exit_code_, app::unsaved_exit_code);
    EXPECT_NE(exit_code_, 0);
    EXPECT_EQ(errors_.str(), save_failure_ + "\n");
    EXPECT_EQ(events_, (std::vector<std::string>{"setup", "ready", "command echo", "exit request",
                                                 "save at exit", "exit_requested", "exit"}));
}

// A second exit signal while the way out lands what it keeps (a save held up by the disk) ends
// the process once the application says nothing is midway, with what it could not save.
TEST(Application, ASecondExitSignalEndsTheProcessOnceNothingIsMidway) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<void> saving;
            std::promise<void> never;
            app::AppHooks hooks;
            hooks.save_at_exit = [&](app::Host&) -> base::Result<void> {
                saving.set_value();
                never.get_future().wait();  // a disk that never answers
                return {};
            };
            hooks.end_now = [](app::Host&, bool) -> base::Result<void> {
                return base::make_error("the last changes are not saved");
            };
            auto app = Application::build(std::move(hooks), testing::test_context(), {});
            if (!app) {
                _exit(3);
            }
            std::thread main([&] { app.value()->run(std::cerr); });
            app.value()->on_exit_signal();
            saving.get_future().wait();
            app.value()->on_exit_signal();
            _exit(4);  // not reached
        },
        ::testing::ExitedWithCode(app::unsaved_exit_code), "^the last changes are not saved\n$");
}

// A task still waiting when the run ends is asked to stop before the bridge waits for its
// answer, so the exit is not held up by it.
TEST_F(BridgeTest, ATaskStillWaitingAtTheExitIsStoppedAndAnswers) {
    int status = 0;
    std::string body;
    std::thread page([&] {
        if (auto res = post("/ipc/until_closing", good_headers())) {
            status = res->status;
            body = res->body;
        }
    });
    while (commands_run() == 0) {
        std::this_thread::yield();
    }
    app_->request_exit();
    main_.join();
    page.join();
    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(body, "\"closing\"");
}

// An install that finishes once the run is already ending without a restart must not wait
// for a restart that never comes.
TEST_F(BridgeTest, ARestartAskedForTooLateReturns) {
    app_->request_exit();
    main_.join();
    // This thread is not the main thread, which was alive beside it: a restart asked for
    // here would wait for good.
    app_->request_restart();
    EXPECT_EQ(exit_code_, 0);
}

TEST(Application, AFailedSetupStopsWithTheShellsTextAndCode101) {
    app::AppHooks hooks;
    std::vector<app::RunEvent> events;
    hooks.setup = [](app::Host&) -> base::Result<void> { return base::make_error("no window"); };
    hooks.on_run_event = [&](app::Host&, app::RunEvent e) { events.push_back(e); };
    auto app = Application::build(std::move(hooks), testing::test_context(), {});
    ASSERT_TRUE(app.ok());
    std::ostringstream errors;
    EXPECT_EQ(app.value()->run(errors), 101);
    EXPECT_EQ(errors.str(), "Failed to setup app: no window\n");
    EXPECT_TRUE(events.empty());
}

TEST(Application, WithoutTheBridgesThreadItStopsWithCode101AndOneLine) {
    testing::expect_without_threads([] {
        bool set_up = false;
        app::AppHooks hooks;
        hooks.setup = [&](app::Host&) -> base::Result<void> {
            set_up = true;
            return {};
        };
        auto app = Application::build(std::move(hooks), testing::test_context(), {});
        if (!app) {
            return 1;
        }
        std::ostringstream errors;
        const int code = app.value()->run(errors);
        const std::string text = errors.str();
        const bool one_line =
            text.find('\n') == text.size() - 1 &&
            testing::is_spawn_refusal(std::string_view(text).substr(0, text.size() - 1));
        if (code != 101 || !one_line || set_up) {
            std::fprintf(stderr, "code %d, setup %d: %s", code, set_up, text.c_str());
            return 2;
        }
        return 0;
    });
}

}  // namespace
}  // namespace quillmark::shell
