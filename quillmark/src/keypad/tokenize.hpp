#pragma once

#include <string_view>
#include <vector>

#include "quillmark/keypad.hpp"

namespace quillmark::keypad {

// The tokens of a whole line, or the first character, word or number that fails.
base::Result<std::vector<KeypadToken>, KeypadError> tokenize_keypad_line(std::string_view text);

}  // namespace quillmark::keypad
