#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/check.hpp"

namespace quillmark {

// What the output thread last sent, rewritten once a tick.
struct OutputStatus {
    std::vector<std::uint16_t> universes;  // ascending; empty while no sender is open
    std::optional<std::string> error;
    std::optional<CheckStep> check;
    std::vector<std::uint8_t> preview;  // red, green, blue per pixel, fixtures in project order
    bool operator==(const OutputStatus&) const = default;
};

}  // namespace quillmark
