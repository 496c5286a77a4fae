#pragma once

// The handlers of the commands, one each, as the command table names them. A handler of the
// commands' loop reads its arguments and runs its body in the command frame (CommandCall::run,
// or CommandCall::edit_rig for one that changes the rig); the body runs with the state mutex
// held.

#include <string_view>

#include "dispatch/command_call.hpp"

namespace quillmark::app {

namespace commands {

// The rig and the output status.
void state(CommandCall& call);
void fixture_add(CommandCall& call);
void fixture_update(CommandCall& call);
void fixtures_remove(CommandCall& call);
void fixtures_patch(CommandCall& call);
void fixtures_unpatch(CommandCall& call);
void speed_set(CommandCall& call);
void output_set(CommandCall& call);
void keypad_clear(CommandCall& call);
void blackout(CommandCall& call);
void output_status(CommandCall& call);
void preview(CommandCall& call);

// The rig tests (they change the test state only).
void source_set(CommandCall& call);
void check_set(CommandCall& call);
void check_step(CommandCall& call);
void keypad_run(CommandCall& call);

// Updates. The check is answered at once: `update_check_pending` while a check runs (it starts
// one when none does), then what that check found, as the updater writes it.
inline constexpr std::string_view update_check_pending = R"({"pending":true})";
void update_check(CommandCall& call);
void update_install(CommandCall& call);

}  // namespace commands
}  // namespace quillmark::app
