#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dispatch/command_call.hpp"

namespace quillmark::app {

// Where a command runs: on the commands' loop, one at a time, or as a task of its own (the two
// that wait on the network).
enum class RunsOn { commands_loop, task };

// What a command does the moment it arrives, on the thread that received it, before it waits
// behind the command running or for its page's order.
enum class OnArrival {
    waits,       // nothing: it runs in its turn
    holds_dark,  // the output goes dark until its answer (Blackout)
    answers,     // its handler answers it there (a poll of what the output sent, the update check)
};

// What a page's command does to the lights, for a safety action sent after it: a command that
// reaches the core only once the safety action has run is dropped when the safety action ends
// what it does.
enum Effect : std::uint32_t {
    no_effect = 0,
    lights_source = 1u << 0,  // lights by the source: a chase, the check
    holds_levels = 1u << 1,   // the keypad's held levels
};

// What a safety action ends of the page's commands sent before it.
enum class Ends {
    nothing,
    everything,        // Blackout: the source and the held levels
    source_when_stop,  // a source set to off (Stop): the source only
};

// One command the page can call: its name (matched byte for byte), whether a success saves the
// rig, where it runs, what it does on arrival, what it does to the lights and what it ends, and
// its handler, which answers the request or hands it to a task.
struct CommandRow {
    std::string_view name;
    SavesRig saves;
    RunsOn runs_on;
    OnArrival on_arrival;
    std::uint32_t effects;
    Ends ends;
    void (*handler)(CommandCall&);
};

// Every command, one row each.
std::span<const CommandRow> command_table();

// The row named `name`, or nullptr.
const CommandRow* find_command(std::string_view name);

// The effects a safety action of `row` ends, for these arguments (Stop is a source set to off).
std::uint32_t ended_effects(const CommandRow& row, const Args& args);

}  // namespace quillmark::app
