/*
 * Checks how IpcRouter sorts command names: a name with the plugin prefix and a pipe is answered
 * by the router itself, from the grant list and the version string it was given, with a value, an
 * ACL refusal or a not-found error, while any other name goes to the dispatcher callback. When the
 * dispatcher returns false, the router answers not found itself. Each case builds a fresh router
 * through `route` and catches the answer through the request's responder.
 */
#include "quillmark/shell/ipc_router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillmark::shell {
namespace {

using app::Answer;

// The default caller: window and label both "main", with local content; the shell's own commands
// are granted to it.
const app::config::Caller page{"main", "main", app::config::ContentKind::local};

struct Routed {
    std::vector<std::string> dispatched;
    std::optional<Answer> answer;
};

// Routes one command; the dispatcher knows only "known" and answers it "{}".
Routed route(std::string name, const app::config::Caller& caller = page) {
    // Built once, on the first call, and shared by every later call.
    static const auto grants = app::config::make_grant_list();
    Routed out;
    // The dispatcher records each name it is handed, so a case can tell whether the router passed
    // the name on or answered it alone.
    IpcRouter router(grants, "0.1.1", [&](app::Request& request) {
        out.dispatched.push_back(request.name);
        if (request.name != "known") {
            return false;
        }
        request.responder.answer_json("{}");
        return true;
    });
    // The responder stores the answer in `out`; the cases expect it to be set by the time `route`
    // returns.
    app::Request request{
        std::move(name), {}, app::Responder([&](Answer a) { out.answer = std::move(a); })};
    router.route(request, caller);
    return out;
}

TEST(IpcRouter, SendsEachNameWhereItBelongs) {
    const struct {
        std::string name;
        bool dispatched;
        Answer answer;
    } cases[] = {
        {"plugin:app|version", false, {Answer::Kind::json, "\"0.1.1\""}},
        {"plugin:window|set_title",
         false,
         {Answer::Kind::error, "Command plugin:window|set_title not allowed by ACL"}},
        {"plugin:updater|install",
         false,
         {Answer::Kind::error, "Command plugin:updater|install not allowed by ACL"}},
        // Granted, but not a command this shell carries.
        {"plugin:window|title",
         false,
         {Answer::Kind::error, "Command plugin:window|title not found"}},
        {"known", true, {Answer::Kind::json, "{}"}},
        {"Known", true, {Answer::Kind::error, "Command Known not found"}},
        {"plugin", true, {Answer::Kind::error, "Command plugin not found"}},
    };
    // Each case routes through a fresh router, so no dispatch from one case shows up in the next.
    for (const auto& c : cases) {
        const auto routed = route(c.name);
        EXPECT_EQ(routed.dispatched.size(), c.dispatched ? 1u : 0u) << c.name;
        ASSERT_TRUE(routed.answer.has_value()) << c.name;
        EXPECT_EQ(*routed.answer, c.answer) << c.name;
    }
}

TEST(IpcRouter, ShellCommandsNeedTheMainWindowsLocalPage) {
    // The same local content under other names is refused the shell command.
    const app::config::Caller other{"other", "other", app::config::ContentKind::local};
    const auto routed = route("plugin:app|version", other);
    ASSERT_TRUE(routed.answer.has_value());
    EXPECT_EQ(*routed.answer,
              (Answer{Answer::Kind::error, "Command plugin:app|version not allowed by ACL"}));
}

}  // namespace
}  // namespace quillmark::shell
