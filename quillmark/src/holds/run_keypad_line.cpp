/*
 * Runs one typed keypad line against the rig-test state. It parses with the remembered keypad
 * universe and holds every selected channel at the level. It then remembers the selection and the
 * last universe for the next line, and returns how many channels it held.
 */
#include "quillmark/keypad_holds.hpp"

namespace quillmark {

KeypadRunResult run_keypad_line(RigTestState& state, std::string_view text) {
    const std::uint16_t universe = state.keypad_universe == 0 ? 1 : state.keypad_universe;
    KeypadParseResult parsed = parse_keypad_line(text, universe);
    if (!parsed) {
        return parsed.error();
    }
    KeypadCommand& command = parsed.value();
    std::vector<ChannelAddress> selection =
        command.channels.empty() ? state.last_selection : std::move(command.channels);
    if (selection.empty()) {
        return KeypadError::nothing_selected();
    }
    // With no level given, the channels are held at full.
    const std::uint8_t level = command.level.value_or(255);
    for (const ChannelAddress& channel : selection) {
        state.held.set(channel, level);
    }
    // The next bare channel number will use the universe of the last selected channel.
    state.keypad_universe = selection.back().universe;
    const std::uint64_t count = selection.size();
    state.last_selection = std::move(selection);
    return count;
}

void release_holds(RigTestState& state) {
    state.held.clear();
    state.last_selection.clear();
}

}  // namespace quillmark
