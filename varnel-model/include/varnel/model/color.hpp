#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace varnel::model {

// Red, green and blue, each meant to lie in 0 to 1. Values are kept as given; only the text
// form clamps them.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    bool operator==(const Color&) const = default;
};

// Reads "#rrggbb" (the "#" is optional); no colour when the text does not fit.
std::optional<Color> parse_hex_color(std::string_view text);

// Lower-case "#rrggbb", each channel clamped to 0 to 1 (NaN as 0).
std::string write_color(const Color& color);

// A colour field: fails with "'{text}' is not a #rrggbb colour".
quillmark::base::Result<Color> read_color(std::string_view text);

// A colour field that may be "transparent" (any letter case): that gives no colour.
quillmark::base::Result<std::optional<Color>> read_optional_color(std::string_view text);

// "transparent" for no colour, else the text of write_color.
std::string write_optional_color(const std::optional<Color>& color);

}  // namespace varnel::model
