#include "quillmark/app/command_arrival.hpp"

#include <memory>
#include <utility>

#include "dispatch/command_call.hpp"
#include "dispatch/command_table.hpp"
#include "quillmark/app/app_state.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::app {
namespace {

// The output stays dark from now until the request is answered.
void hold_dark(App& app, Request& request) {
    auto dark = std::make_shared<OutputBlackout>(app.output.shared());
    // The hold ends with the answer: the command has run and let go of the state by then. A
    // command dropped unanswered (the program is ending) ends it too, as its streams end.
    auto inner = std::make_shared<Responder>(std::move(request.responder));
    request.responder = Responder([inner, dark = std::move(dark)](Answer answer) mutable {
        inner->answer(std::move(answer));
        dark.reset();
    });
}

}  // namespace

bool on_command_arrival(Host& host, Request& request, const CoreSettings& settings) {
    const CommandRow* row = find_command(request.name);
    if (row == nullptr) {
        return false;
    }
    if (row->on_arrival == OnArrival::answers_from_task) {
        CommandCall call(host, request, settings);
        row->handler(call);
        return true;
    }
    // Before the setup step nothing is lit and nothing was sent: the command runs after it.
    App* app = host.states().state<App>();
    if (app == nullptr) {
        return false;
    }
    // A safety action ends what was made before it from the moment it arrives, so a command
    // that waits ahead of it, or comes later from any page, does not light again.
    if (const std::uint32_t ends = ends_of(*row, request.args); ends != no_effect) {
        app->safety.note(ends, request.stamp);
    }
    switch (row->on_arrival) {
        case OnArrival::waits:
            return false;
        case OnArrival::holds_dark:
            hold_dark(*app, request);
            return false;
        case OnArrival::answers_published:
            break;
        case OnArrival::answers_from_task:
            return true;  // answered above
    }
    CommandCall call(host, request, settings, *app, row->saves);
    row->handler(call);
    return true;
}

}  // namespace quillmark::app
