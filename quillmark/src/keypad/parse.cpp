/*
 * Parses a keypad line such as "1/1 thru 1/10 - 1/5 @ 50" into a channel selection and an optional
 * level byte. LineParser moves one cursor over the tokens, switching between expecting an item and
 * expecting an operator. Each item adds or removes a range in a keypad::Selection. "@" ends the
 * selection and must be followed by a level that ends the line. A bare channel number takes the
 * universe of the previous address, starting from the caller's keypad universe.
 */
#include <cstdint>
#include <optional>
#include <string>

#include "keypad/selection.hpp"
#include "keypad/tokenize.hpp"
#include "quillmark/keypad.hpp"

namespace quillmark {
namespace {

constexpr std::uint32_t kMaxUniverse = varnel::model::last_universe;
constexpr std::uint32_t kMaxChannel = varnel::model::channels_per_universe;

// Names a token for "didn't understand" messages.
std::string display_text(KeypadTokenKind kind) {
    switch (kind) {
        case KeypadTokenKind::Number:
            return "a number";
        case KeypadTokenKind::Slash:
            return "/";
        case KeypadTokenKind::Thru:
            return "thru";
        case KeypadTokenKind::Add:
            return "+";
        case KeypadTokenKind::Except:
            return "-";
        case KeypadTokenKind::Full:
            return "full";
        case KeypadTokenKind::Out:
            return "out";
        case KeypadTokenKind::At:
            break;
    }
    return "@";  // never shown: "@" is always accepted or answered by another error
}

class LineParser {
  public:
    LineParser(const std::vector<KeypadToken>& tokens, std::uint16_t keypad_universe)
        : tokens_(tokens), current_universe_(keypad_universe) {}

    KeypadParseResult parse() {
        // The mode for the next item; a line starts by adding.
        bool adding = true;
        for (;;) {
            // Expecting an item.
            const KeypadToken* token = peek();
            const std::string op = adding ? "+" : "-";
            if (token == nullptr) {
                // A line with no tokens gives a command with neither channels nor a level. A
                // trailing "+" or "-" after a selection asks for a channel.
                if (selection_.size() == 0) {
                    return done(std::nullopt);
                }
                return KeypadError::needs_channel(op);
            }
            switch (token->kind) {
                case KeypadTokenKind::At:
                    // "@" where an item is expected is accepted only while the selection is empty,
                    // as at the start of the line. The caller then applies the level to its last
                    // selection.
                    if (selection_.size() == 0) {
                        ++at_;
                        return level();
                    }
                    return KeypadError::needs_channel(op);
                case KeypadTokenKind::Add:
                    // "+" where an item is expected, as in a leading "+" or "1/1 + +", asks for a
                    // channel after it.
                    return KeypadError::needs_channel("+");
                case KeypadTokenKind::Number:
                    if (auto read = item(adding); !read) {
                        return read.error();
                    }
                    // This break leaves the switch and moves on to the operator check.
                    break;
                default:
                    return KeypadError::not_understood(display_text(token->kind));
            }
            // After an item.
            token = peek();
            if (token == nullptr) {
                return done(std::nullopt);
            }
            // The cursor passes the operator before acting on it, so level() starts at the token
            // after "@".
            ++at_;
            switch (token->kind) {
                case KeypadTokenKind::Add:
                    adding = true;
                    break;
                case KeypadTokenKind::Except:
                    adding = false;
                    break;
                case KeypadTokenKind::At:
                    return level();
                default:
                    return KeypadError::not_understood(display_text(token->kind));
            }
        }
    }

  private:
    const KeypadToken* peek() const { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }

    bool next_is(KeypadTokenKind kind) const {
        const KeypadToken* token = peek();
        return token != nullptr && token->kind == kind;
    }

    // An address at a Number: "u/c", or a bare channel of the current universe.
    base::Result<void, KeypadError> address(std::uint32_t& index) {
        std::uint32_t universe = current_universe_;
        std::uint32_t channel = tokens_[at_++].value;
        if (next_is(KeypadTokenKind::Slash)) {
            ++at_;
            if (!next_is(KeypadTokenKind::Number)) {
                return KeypadError::needs_channel("/");
            }
            // In "u/c" the first number was the universe; for example, "2/5 7" reads 7 as 2/7.
            universe = channel;
            channel = tokens_[at_++].value;
        }
        // The ranges are checked before narrowing to 16 bits, so no value is truncated.
        if (universe < 1 || universe > kMaxUniverse || channel < 1 || channel > kMaxChannel) {
            return KeypadError::bad_address();
        }
        // Only a valid address updates the universe used by later bare numbers.
        current_universe_ = static_cast<std::uint16_t>(universe);
        index =
            linear_index(static_cast<std::uint16_t>(universe), static_cast<std::uint16_t>(channel));
        return {};
    }

    // An address, or an address, thru and a second address; then applied to the selection.
    base::Result<void, KeypadError> item(bool adding) {
        std::uint32_t start = 0;
        if (auto read = address(start); !read) {
            return read;
        }
        std::uint32_t end = start;
        if (next_is(KeypadTokenKind::Thru)) {
            ++at_;
            if (!next_is(KeypadTokenKind::Number)) {
                return KeypadError::needs_channel("thru");
            }
            if (auto read = address(end); !read) {
                return read;
            }
            // A range is rejected from its inclusive span before it is expanded, and in either
            // direction, since "1/10 thru 1/1" is allowed.
            if ((start > end ? start - end : end - start) > KEYPAD_LIMIT - 1) {
                return KeypadError::too_many();
            }
        }
        if (adding) {
            selection_.add_range(start, end);
            // Checked after adding, against the size of the whole selection.
            if (selection_.size() > KEYPAD_LIMIT) {
                return KeypadError::too_many();
            }
        } else {
            // Removal always gets its bounds in ascending order.
            selection_.remove_range(std::min(start, end), std::max(start, end));
        }
        return {};
    }

    // After "@": a percent up to 100, full or out, and then the end of the line.
    KeypadParseResult level() {
        const KeypadToken* token = peek();
        if (token == nullptr) {
            return KeypadError::bad_level();
        }
        std::uint8_t value = 0;
        switch (token->kind) {
            case KeypadTokenKind::Number:
                // Percents above 100 are rejected; 50 becomes 128 through level_byte.
                if (token->value > 100) {
                    return KeypadError::bad_level();
                }
                value = level_byte(static_cast<float>(token->value));
                break;
            case KeypadTokenKind::Full:
                value = 255;
                break;
            case KeypadTokenKind::Out:
                value = 0;
                break;
            default:
                return KeypadError::bad_level();
        }
        ++at_;
        // Anything after the level, as in "@ 50 1/1", is a level error.
        if (peek() != nullptr) {
            return KeypadError::bad_level();
        }
        return done(value);
    }

    KeypadParseResult done(std::optional<std::uint8_t> level) {
        // The channels are taken out of the selection into the command.
        return KeypadCommand{selection_.take_channels(), level};
    }

    const std::vector<KeypadToken>& tokens_;
    std::size_t at_ = 0;
    // Carries the universe from item to item within the line.
    std::uint16_t current_universe_;
    keypad::Selection selection_;
};

}  // namespace

KeypadParseResult parse_keypad_line(std::string_view text, std::uint16_t keypad_universe) {
    auto tokens = keypad::tokenize_keypad_line(text);
    if (!tokens) {
        return tokens.error();
    }
    return LineParser(tokens.value(), keypad_universe).parse();
}

}  // namespace quillmark
