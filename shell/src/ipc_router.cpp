/*
 * Routes a page's commands. Names starting "plugin:" are checked against grants_ for the caller
 * and run by the shell itself. Any other name goes to dispatch_. Each command nobody handles is
 * answered with a "not found" error.
 */
#include "quillmark/shell/ipc_router.hpp"

#include "quillmark/base/cut_text.hpp"
#include "varnel/json/writer.hpp"

namespace quillmark::shell {
namespace {

constexpr std::string_view shell_prefix = "plugin:";

}  // namespace

std::string command_not_found_text(std::string_view name) {
    return "Command " + base::cut_text(name) + " not found";
}

void IpcRouter::route(app::Request& request, const app::config::Caller& caller) const {
    // A denied shell command is answered with the check's own message and goes no further.
    if (request.name.starts_with(shell_prefix)) {
        if (auto allowed = app::config::check_shell_command(grants_, request.name, caller);
            !allowed) {
            request.responder.answer_error(allowed.message());
            return;
        }
        run_shell_command(request);
        return;
    }
    // An empty dispatch_, or one that returns false, counts as not handled.
    const bool handled = dispatch_ && dispatch_(request);
    if (!handled) {
        request.responder.answer_error(command_not_found_text(request.name));
    }
}

// Of its own commands this shell carries only the one the page calls.
void IpcRouter::run_shell_command(app::Request& request) const {
    // Any other plugin name that passes the check still gets "not found".
    if (request.name == "plugin:app|version") {
        request.responder.answer_json(varnel::json::quoted(version_));
        return;
    }
    request.responder.answer_error(command_not_found_text(request.name));
}

}  // namespace quillmark::shell
