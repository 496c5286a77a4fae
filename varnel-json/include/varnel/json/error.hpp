#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace varnel::json {

// Lines count from 1; columns count bytes from the start of the line.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    bool operator==(const TextPosition&) const = default;
};

// A failed read: the message and, when read from text, where it was detected.
struct ReadError {
    std::string message;
    std::optional<TextPosition> position;

    // The message, then " at line L column C" when there is a position.
    std::string display() const;
};

}  // namespace varnel::json
