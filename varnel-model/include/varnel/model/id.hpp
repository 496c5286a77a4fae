#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace varnel::model {

// A UUID held as its 16 bytes, compared on all 128 bits.
struct Id {
    std::array<std::uint8_t, 16> bytes{};
    auto operator<=>(const Id&) const = default;
};

// Lower-case hyphenated text: "67e55044-10b1-426f-9247-bb680e5fe0c8".
std::string format_id(const Id& id);

// The same text in a buffer of its own, for writers that copy it straight on.
using IdText = std::array<char, 36>;
IdText id_text(const Id& id);

}  // namespace varnel::model
