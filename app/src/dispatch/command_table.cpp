/*
 * Holds the fixed list of commands the page can call, each row giving its save, thread, arrival,
 * light-effect and ending behaviour plus its handler. find_command looks a row up by exact name
 * with a linear search. ends_of turns a row's Ends kind into the effect bits a safety action
 * cancels. For source_set it parses the source argument, so only a source set to off counts as a
 * Stop.
 */
#include "dispatch/command_table.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "commands/commands.hpp"
#include "dispatch/arguments.hpp"
#include "quillmark/app/rig_test_records_json.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark::app {

namespace {

// Short aliases so each row below fits on one line; they are the same enum and bit values.
constexpr auto in_loop = RunsOn::commands_loop;
constexpr auto task = RunsOn::task;
constexpr auto saves = SavesRig::yes;
constexpr auto keeps = SavesRig::no;
constexpr auto waits = OnArrival::waits;
constexpr auto dark = OnArrival::holds_dark;
constexpr auto published = OnArrival::answers_published;
constexpr auto from_task = OnArrival::answers_from_task;
constexpr std::uint32_t none = no_effect;
constexpr std::uint32_t lights = lights_source;
constexpr std::uint32_t holds = holds_levels;
constexpr auto ends_nothing = Ends::nothing;

// Source, check and step rows light the source and keypad rows hold levels, so a Blackout or Stop
// made after them drops them on arrival. Rows marked saves are the ones runs_at_exit lets run
// during the way out.
constexpr std::array kCommands = {
    CommandRow{"state", keeps, in_loop, waits, none, ends_nothing, commands::state},
    CommandRow{"fixture_add", saves, in_loop, waits, none, ends_nothing, commands::fixture_add},
    CommandRow{"fixture_update", saves, in_loop, waits, none, ends_nothing,
               commands::fixture_update},
    CommandRow{"fixtures_remove", saves, in_loop, waits, none, ends_nothing,
               commands::fixtures_remove},
    CommandRow{"fixtures_patch", saves, in_loop, waits, none, ends_nothing,
               commands::fixtures_patch},
    CommandRow{"fixtures_unpatch", saves, in_loop, waits, none, ends_nothing,
               commands::fixtures_unpatch},
    CommandRow{"speed_set", saves, in_loop, waits, none, ends_nothing, commands::speed_set},
    CommandRow{"output_set", saves, in_loop, waits, none, ends_nothing, commands::output_set},
    CommandRow{"source_set", keeps, in_loop, waits, lights, Ends::source_when_stop,
               commands::source_set},
    CommandRow{"check_set", keeps, in_loop, waits, lights, ends_nothing, commands::check_set},
    CommandRow{"check_step", keeps, in_loop, waits, lights, ends_nothing, commands::check_step},
    CommandRow{"keypad_run", keeps, in_loop, waits, holds, ends_nothing, commands::keypad_run},
    CommandRow{"keypad_clear", keeps, in_loop, waits, holds, ends_nothing, commands::keypad_clear},
    CommandRow{"blackout", keeps, in_loop, dark, none, Ends::everything, commands::blackout},
    CommandRow{"output_status", keeps, in_loop, published, none, ends_nothing,
               commands::output_status},
    CommandRow{"preview", keeps, in_loop, published, none, ends_nothing, commands::preview},
    CommandRow{"update_check", keeps, task, from_task, none, ends_nothing, commands::update_check},
    CommandRow{"update_install", keeps, task, waits, none, ends_nothing, commands::update_install},
};

}  // namespace

std::span<const CommandRow> command_table() {
    return kCommands;
}

// Returns a pointer into the static array, valid for the whole program; an unknown name gives
// nullptr.
const CommandRow* find_command(std::string_view name) {
    auto found = std::find_if(kCommands.begin(), kCommands.end(),
                              [name](const CommandRow& row) { return row.name == name; });
    return found == kCommands.end() ? nullptr : &*found;
}

std::uint32_t ends_of(const CommandRow& row, const Args& args) {
    // Blackout ends both effect bits; only source_when_stop needs the arguments read.
    switch (row.ends) {
        case Ends::nothing:
            return no_effect;
        case Ends::everything:
            return lights_source | holds_levels;
        case Ends::source_when_stop:
            break;
    }
    // A source that does not read is no Stop: it fails in its turn and ends nothing.
    auto source = Arguments(args, row.name).read("source", read_source);
    // For example {"type":"off"} reads as SourceOff and ends lights_source, while
    // {"type":"chase","chase":"white"} ends nothing.
    return source && std::holds_alternative<SourceOff>(source.value()) ? lights_source : no_effect;
}

}  // namespace quillmark::app
