#pragma once

#include <functional>

#include "quillmark/app/host.hpp"
#include "quillmark/app/updater.hpp"
#include "quillmark/secure_id.hpp"

namespace quillmark::app {

// What the commands need besides the host: where new ids come from and how to update.
struct CoreSettings {
    IdSource ids = secure_random_id;
    UpdaterSettings updater;
};

// The name the shell gives the application state in its lookup failure.
inline constexpr std::string_view app_state_name = "quillmark_app_lib::App";

// Runs the command table's command of that name and answers it; false, unanswered, for a name
// the table does not hold. A command that would light and was made before a Blackout or Stop
// that arrived ends that (`SafetyMarks`) is answered as dropped and does not run.
bool dispatch_command(Host& host, Request& request, const CoreSettings& settings);

// Whether a command still runs once the program is ending: a rig edit or setting that saves,
// which the user committed. What would light again (a chase, the check, a keypad line) and
// what only reads does not.
bool runs_at_exit(const Request& request);

}  // namespace quillmark::app
