#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dispatch/command_call.hpp"
#include "quillmark/app/safety_marks.hpp"

namespace quillmark::app {

// Where a command runs: on the commands' loop, one at a time, or as a task of its own (the two
// that wait on the network).
enum class RunsOn { commands_loop, task };

// What a command does the moment it arrives, on the thread that received it, before it waits
// behind the command running.
enum class OnArrival {
    waits,       // nothing: it runs in its turn
    holds_dark,  // the output goes dark until its answer (Blackout)
    // Its handler answers it there, so it must not block: from what the output thread last
    // published (the polls), or from a task it starts or joins (the update check).
    answers_published,
    answers_from_task,
};

// Whether a row is answered on arrival, by either kind.
constexpr bool answers_on_arrival(OnArrival on_arrival) {
    return on_arrival == OnArrival::answers_published || on_arrival == OnArrival::answers_from_task;
}

// What a safety action ends of the commands made before it, on every page.
enum class Ends {
    nothing,
    everything,        // Blackout: the source and the held levels
    source_when_stop,  // a source set to off (Stop): the source only
};

// One command the page can call: its name (matched byte for byte), whether a success saves the
// rig, where it runs, what it does on arrival, what it does to the lights (`LightEffect` bits: a
// safety action made after it that ends one of them drops it) and what it ends, and its
// handler, which answers the request or hands it to a task.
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

// The effects a command of `row` ends, for these arguments (Stop is a source set to off): none
// but for a safety action.
std::uint32_t ends_of(const CommandRow& row, const Args& args);

}  // namespace quillmark::app
