#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/result.hpp"
#include "varnel/model/universe_limits.hpp"

namespace quillmark {

// One DMX channel of one universe, ordered by universe and then channel.
struct ChannelAddress {
    std::uint16_t universe = 0;
    std::uint16_t channel = 0;
    auto operator<=>(const ChannelAddress&) const = default;
};

// The most channels one range, and the selection while a line is read, may hold.
inline constexpr std::size_t KEYPAD_LIMIT = 32768;

// All channels of all universes on one line: 1/512 is followed by 2/1.
constexpr std::uint32_t linear_index(std::uint16_t universe, std::uint16_t channel) {
    return (static_cast<std::uint32_t>(universe) - 1) * varnel::model::channels_per_universe +
           (static_cast<std::uint32_t>(channel) - 1);
}

// The channel at that place on the line; the inverse of `linear_index`.
constexpr ChannelAddress channel_at_index(std::uint64_t index) {
    return ChannelAddress{
        static_cast<std::uint16_t>(index / varnel::model::channels_per_universe + 1),
        static_cast<std::uint16_t>(index % varnel::model::channels_per_universe + 1)};
}

// A percent as a DMX level: p × 2.55 in 32-bit floats, halves away from zero, 0–255.
std::uint8_t level_byte(float percent);

enum class KeypadTokenKind { Number, Slash, Thru, Add, Except, At, Full, Out };

struct KeypadToken {
    KeypadTokenKind kind;
    std::uint32_t value = 0;  // for a Number
};

struct KeypadCommand {
    std::vector<ChannelAddress> channels;  // in line order, each once
    std::optional<std::uint8_t> level;
    bool operator==(const KeypadCommand&) const = default;
};

struct KeypadError {
    enum class Kind {
        Empty,
        NotUnderstood,
        BadAddress,
        NeedsChannel,
        BadLevel,
        NothingSelected,
        TooMany
    };
    Kind kind;
    std::string text;         // NotUnderstood: the item; NeedsChannel: the operator
    std::uint32_t limit = 0;  // TooMany

    static KeypadError empty() { return {Kind::Empty, {}, 0}; }
    static KeypadError not_understood(std::string item) {
        return {Kind::NotUnderstood, std::move(item), 0};
    }
    static KeypadError bad_address() { return {Kind::BadAddress, {}, 0}; }
    static KeypadError needs_channel(std::string op) {
        return {Kind::NeedsChannel, std::move(op), 0};
    }
    static KeypadError bad_level() { return {Kind::BadLevel, {}, 0}; }
    static KeypadError nothing_selected() { return {Kind::NothingSelected, {}, 0}; }
    static KeypadError too_many() {
        return {Kind::TooMany, {}, static_cast<std::uint32_t>(KEYPAD_LIMIT)};
    }

    bool operator==(const KeypadError&) const = default;
};

using KeypadParseResult = base::Result<KeypadCommand, KeypadError>;

// Reads one keypad line; a bare channel number belongs to `keypad_universe` (at least 1)
// until the line names another universe.
KeypadParseResult parse_keypad_line(std::string_view text, std::uint16_t keypad_universe);

std::string format_keypad_error(const KeypadError& error);

}  // namespace quillmark
