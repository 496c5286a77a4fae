/*
 * Converts colours between text and `Color`, whose channels are floats in [0,1]. `parse_hex_color`
 * does the parsing, and `read_color` and `read_optional_color` wrap it in a `Result` with an error
 * message. The optional form also takes "transparent" to mean no colour. Writing clamps each
 * channel, rounds it to a byte and emits lowercase "#rrggbb". Reading uppercase text and writing
 * it back therefore gives lowercase, so "#FF8000" comes out as "#ff8000".
 */
#include "varnel/model/color.hpp"

#include <cmath>
#include <cstdint>

#include "quillmark/base/cut_text.hpp"

namespace varnel::model {
namespace {

// Gives the value 0–15 of one hex digit in either case, and nullopt for any other character.
std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// Two hex digits, or "+" and one digit.
std::optional<std::uint8_t> read_pair(char first, char second) {
    // The second character is checked first, so a bad second character fails whether or not the
    // first is '+'.
    auto low = hex_digit(second);
    if (!low) {
        return std::nullopt;
    }
    // "+a" gives 10, the same byte as "0a"; `write_color` never produces this form.
    if (first == '+') {
        return low;
    }
    auto high = hex_digit(first);
    if (!high) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*high * 16 + *low);
}

// NaN becomes 0 and other values are clamped before scaling. For example, 0.5 → 127.5 → 128, 1.2 →
// 255 and -3 → 0.
std::uint8_t to_byte(float value) {
    if (std::isnan(value)) {
        value = 0.0f;
    }
    value = std::fmin(std::fmax(value, 0.0f), 1.0f);
    return static_cast<std::uint8_t>(std::round(value * 255.0f));
}

// Matches the whole text against "transparent", ignoring ASCII case, so "Transparent" and
// "TRANSPARENT" both match.
bool is_transparent(std::string_view text) {
    constexpr std::string_view word = "transparent";
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Color> parse_hex_color(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The '#' is optional. A lone "#" leaves an empty view, which then fails the length check.
    if (text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    // Any byte of 128 or more rejects the text before the pairs are read.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 128) {
            return std::nullopt;
        }
    }
    float channels[3];
    for (int i = 0; i < 3; ++i) {
        auto value = read_pair(text[2 * i], text[2 * i + 1]);
        if (!value) {
            return std::nullopt;
        }
        // Each byte is divided by 255, so "ff" gives 1.0 and "80" gives about 0.502.
        channels[i] = static_cast<float>(*value) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2]};
}

std::string write_color(const Color& color) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (float value : {color.r, color.g, color.b}) {
        std::uint8_t byte = to_byte(value);
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

quillmark::base::Result<Color> read_color(std::string_view text) {
    if (auto color = parse_hex_color(text)) {
        return *color;
    }
    return quillmark::base::make_error("'" + quillmark::base::cut_text(text) +
                                       "' is not a #rrggbb colour");
}

quillmark::base::Result<std::optional<Color>> read_optional_color(std::string_view text) {
    // "transparent" is tested before hex, and it yields an empty optional rather than an error.
    if (is_transparent(text)) {
        return std::optional<Color>{};
    }
    if (auto color = parse_hex_color(text)) {
        return std::optional<Color>{*color};
    }
    return quillmark::base::make_error("'" + quillmark::base::cut_text(text) +
                                       "' is not a #rrggbb colour or transparent");
}

std::string write_optional_color(const std::optional<Color>& color) {
    return color ? write_color(*color) : std::string("transparent");
}

}  // namespace varnel::model
