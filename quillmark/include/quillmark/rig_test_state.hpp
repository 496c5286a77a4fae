#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "quillmark/held_levels.hpp"
#include "quillmark/keypad.hpp"

namespace quillmark {

enum class ChaseKind : std::uint8_t { white, rgbw, rainbow };

// Tagged by "type": off, chase (with its kind) or check.
struct SourceOff {
    bool operator==(const SourceOff&) const = default;
};
struct SourceChase {
    ChaseKind chase = ChaseKind::white;
    bool operator==(const SourceChase&) const = default;
};
struct SourceCheck {
    bool operator==(const SourceCheck&) const = default;
};
using Source = std::variant<SourceOff, SourceChase, SourceCheck>;

enum class CheckMode : std::uint8_t { pixel, channel };
enum class CheckColor : std::uint8_t { all, red, green, blue, white };

// The channel check's settings.
struct Check {
    CheckMode mode = CheckMode::pixel;
    CheckColor color = CheckColor::all;
    float level = 100.0f;     // percent
    std::uint64_t pixel = 0;  // index into patch order, from 0
    std::uint16_t universe = 1;
    std::uint16_t address = 1;
    bool operator==(const Check&) const = default;
};

// What the tests run; never saved with the rig.
struct RigTestState {
    std::vector<ChannelAddress> last_selection;
    HeldLevels held;
    // 0 until a keypad line has been applied; used as 1 while 0.
    std::uint16_t keypad_universe = 0;
    Check check;
    // Always in [0, 20): a whole number of cycles of every chase.
    double chase_phase = 0.0;
    Source source = SourceOff{};
    bool operator==(const RigTestState&) const = default;
};

}  // namespace quillmark
