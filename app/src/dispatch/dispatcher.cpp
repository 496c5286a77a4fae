/*
 * Routes a named request to its row's handler. Task commands run without the App state; loop
 * commands need it and are first checked against the safety marks. Unknown names return false;
 * every other path returns true after answering or handing off.
 */
#include "quillmark/app/dispatcher.hpp"

#include "dispatch/command_call.hpp"
#include "dispatch/command_table.hpp"

namespace quillmark::app {

bool dispatch_command(Host& host, Request& request, const CoreSettings& settings) {
    const CommandRow* row = find_command(request.name);
    if (row == nullptr) {
        return false;
    }
    if (row->runs_on == RunsOn::task) {
        CommandCall call(host, request, settings);
        row->handler(call);
        return true;
    }
    App* app = host.states().state<App>();
    if (app == nullptr) {
        request.responder.answer_error(missing_state_text(app_state_name));
        return true;
    }
    // A command whose effects were ended by a safety action made after it is answered as dropped
    // and never runs.
    if (row->effects != no_effect && app->safety.ended(row->effects, request.stamp)) {
        request.responder.answer_dropped(std::string(ended_by_safety_text));
        return true;
    }
    CommandCall call(host, request, settings, *app, row->saves);
    row->handler(call);
    return true;
}

bool runs_at_exit(const Request& request) {
    const CommandRow* row = find_command(request.name);
    return row != nullptr && row->saves == SavesRig::yes;
}

}  // namespace quillmark::app
