#include "dispatch/command_table.hpp"

#include <algorithm>
#include <array>

#include "commands/commands.hpp"

namespace quillmark::app {

namespace {

constexpr auto main_loop = RunsOn::main_loop;
constexpr auto task = RunsOn::task;
constexpr auto saves = SavesRig::yes;
constexpr auto keeps = SavesRig::no;

constexpr std::array kCommands = {
    CommandRow{"state", keeps, main_loop, commands::state},
    CommandRow{"fixture_add", saves, main_loop, commands::fixture_add},
    CommandRow{"fixture_update", saves, main_loop, commands::fixture_update},
    CommandRow{"fixtures_remove", saves, main_loop, commands::fixtures_remove},
    CommandRow{"fixtures_patch", saves, main_loop, commands::fixtures_patch},
    CommandRow{"fixtures_unpatch", saves, main_loop, commands::fixtures_unpatch},
    CommandRow{"speed_set", saves, main_loop, commands::speed_set},
    CommandRow{"output_set", saves, main_loop, commands::output_set},
    CommandRow{"source_set", keeps, main_loop, commands::source_set},
    CommandRow{"check_set", keeps, main_loop, commands::check_set},
    CommandRow{"check_step", keeps, main_loop, commands::check_step},
    CommandRow{"keypad_run", keeps, main_loop, commands::keypad_run},
    CommandRow{"keypad_clear", keeps, main_loop, commands::keypad_clear},
    CommandRow{"blackout", keeps, main_loop, commands::blackout},
    CommandRow{"output_status", keeps, main_loop, commands::output_status},
    CommandRow{"preview", keeps, main_loop, commands::preview},
    CommandRow{"update_check", keeps, task, commands::update_check},
    CommandRow{"update_install", keeps, task, commands::update_install},
};

}  // namespace

std::span<const CommandRow> command_table() {
    return kCommands;
}

const CommandRow* find_command(std::string_view name) {
    auto found = std::find_if(kCommands.begin(), kCommands.end(),
                              [name](const CommandRow& row) { return row.name == name; });
    return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace quillmark::app
