#pragma once

#include <cstdint>
#include <string_view>

#include "quillmark/keypad.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark {

// The number of channels a keypad line held, or why it held none.
using KeypadRunResult = base::Result<std::uint64_t, KeypadError>;

// Holds every channel the line selects (or, when it selects none, the previous selection) at
// its level, full when it gives none. On an error nothing changes.
KeypadRunResult run_keypad_line(RigTestState& state, std::string_view text);

// What keypad_clear and blackout do to the holds: nothing held and no selection to reuse. The
// keypad universe stays.
void release_holds(RigTestState& state);

}  // namespace quillmark
