#include "quillmark/app/command_arrival.hpp"

#include <memory>
#include <utility>

#include "quillmark/app/app_state.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::app {
namespace {

// Hands one answer on to `to`, by its kind.
void pass_on(Responder& to, Answer answer) {
    switch (answer.kind) {
        case Answer::Kind::json:
            to.answer_json(std::move(answer.body));
            return;
        case Answer::Kind::bytes:
            to.answer_bytes(std::move(answer.body));
            return;
        case Answer::Kind::error:
            to.answer_error(std::move(answer.body));
            return;
    }
}

}  // namespace

void on_command_arrival(Host& host, Request& request) {
    if (request.name != "blackout") {
        return;
    }
    // Before the setup step nothing is lit, and the command then runs after it.
    App* app = host.states().state<App>();
    if (app == nullptr) {
        return;
    }
    auto dark = std::make_shared<OutputBlackout>(app->output.shared());
    // The hold ends with the answer: the command has run and let go of the state by then. A
    // command dropped unanswered (the program is ending) ends it too, as its streams end.
    auto inner = std::make_shared<Responder>(std::move(request.responder));
    request.responder = Responder([inner, dark = std::move(dark)](Answer answer) mutable {
        pass_on(*inner, std::move(answer));
        dark.reset();
    });
}

}  // namespace quillmark::app
