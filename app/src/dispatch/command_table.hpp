#pragma once

#include <span>
#include <string_view>

#include "dispatch/command_call.hpp"

namespace quillmark::app {

enum class RunsOn { main_loop, task };

// One command the page can call: its name (matched byte for byte), whether a success saves the
// rig, where it runs and its handler, which answers the request or hands it to a task.
struct CommandRow {
    std::string_view name;
    SavesRig saves;
    RunsOn runs_on;
    void (*handler)(CommandCall&);
};

// Every command, one row each.
std::span<const CommandRow> command_table();

// The row named `name`, or nullptr.
const CommandRow* find_command(std::string_view name);

}  // namespace quillmark::app
