/*
 * Turns keypad errors into one-line messages. Text typed by the user goes through cut_text before
 * it is quoted.
 */
#include "quillmark/keypad.hpp"

#include "quillmark/base/cut_text.hpp"

namespace quillmark {

// The BadAddress message spells out these limits, so the build fails if the model constants
// change.
static_assert(varnel::model::last_universe == 63999 && varnel::model::channels_per_universe == 512,
              "the address message names the limits");

std::string format_keypad_error(const KeypadError& error) {
    using Kind = KeypadError::Kind;
    switch (error.kind) {
        case Kind::Empty:
            return "type a channel, such as 1/1, or @ and a level";
        case Kind::NotUnderstood:
            return "didn't understand \"" + base::cut_text(error.text) + "\"";
        case Kind::BadAddress:
            return "channels are 1–512 and universes 1–63999";
        case Kind::NeedsChannel:
            return base::cut_text(error.text) + " needs a channel after it";
        case Kind::BadLevel:
            return "levels are 0–100 %, full or out";
        case Kind::NothingSelected:
            return "pick channels first, such as 1/1 thru 1/10 @ full";
        case Kind::TooMany:
            return "that is more than " + std::to_string(error.limit) + " channels";
    }
    // Reached only for a kind value outside the enum.
    return {};
}

}  // namespace quillmark
