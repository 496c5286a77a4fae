/*
 * Splits a keypad line into tokens in one left-to-right pass. Runs of digits become numbers, runs
 * of ASCII letters become keyword tokens, single symbols map to operators, and Unicode white space
 * is skipped. The first thing that fits none of these stops the scan with an error naming it. A
 * number above the 32-bit range stops it as a bad address, and a line that yields no tokens is
 * reported as empty. Non-ASCII bytes are decoded only to tell white space from anything else.
 */
#include "keypad/tokenize.hpp"

#include <cstdint>
#include <string>

namespace quillmark::keypad {
namespace {

// The largest value a 32-bit token can hold; it is checked after each digit, so the 64-bit sum
// never overflows before it is caught.
constexpr std::uint64_t kMaxNumber = 4294967295u;
constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t scalar;
    std::size_t length;
};

// One UTF-8 character; a malformed byte reads as U+FFFD of length 1.
Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t scalar = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, scalar = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, scalar = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, scalar = lead & 0x07, minimum = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // A sequence cut off by the end of the text yields one replacement, and the scan moves on by a
    // single byte.
    if (at + length > text.size()) {
        return {kReplacement, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {kReplacement, 1};
        }
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms, values past the Unicode range and surrogates: C0 80 decodes to 0,
    // below the 0x80 minimum, so it reads as a replacement.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        return {kReplacement, 1};
    }
    return {scalar, length};
}

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_letter(char c) {
    c = lower_ascii(c);
    return c >= 'a' && c <= 'z';
}

std::optional<KeypadTokenKind> word_token(std::string_view word) {
    // Words arrive lowercased, so THRU and Thru match here too.
    if (word == "t" || word == "to" || word == "thru" || word == "through") {
        return KeypadTokenKind::Thru;
    }
    if (word == "and") {
        return KeypadTokenKind::Add;
    }
    if (word == "except") {
        return KeypadTokenKind::Except;
    }
    if (word == "at") {
        return KeypadTokenKind::At;
    }
    if (word == "full" || word == "fl") {
        return KeypadTokenKind::Full;
    }
    if (word == "out") {
        return KeypadTokenKind::Out;
    }
    return std::nullopt;
}

std::optional<KeypadTokenKind> symbol_token(char c) {
    switch (c) {
        case '+':
        case ',':
            return KeypadTokenKind::Add;
        case '-':
            return KeypadTokenKind::Except;
        case '/':
        case '.':
            return KeypadTokenKind::Slash;
        case '>':
            return KeypadTokenKind::Thru;
        case '@':
            return KeypadTokenKind::At;
        default:
            return std::nullopt;
    }
}

}  // namespace

base::Result<std::vector<KeypadToken>, KeypadError> tokenize_keypad_line(std::string_view text) {
    std::vector<KeypadToken> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (is_digit(c)) {
            std::uint64_t value = 0;
            for (; at < text.size() && is_digit(text[at]); ++at) {
                value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
                if (value > kMaxNumber) {
                    // Example: 4294967296 fails on its last digit, before any token for it is
                    // kept.
                    return KeypadError::bad_address();
                }
            }
            tokens.push_back({KeypadTokenKind::Number, static_cast<std::uint32_t>(value)});
            continue;
        }
        if (is_letter(c)) {
            std::string word;
            // A word ends at the first non-letter, so 1t5 reads as number, thru, number.
            for (; at < text.size() && is_letter(text[at]); ++at) {
                word.push_back(lower_ascii(text[at]));
            }
            std::optional<KeypadTokenKind> kind = word_token(word);
            if (!kind) {
                return KeypadError::not_understood(std::move(word));
            }
            tokens.push_back({*kind, 0});
            continue;
        }
        if (std::optional<KeypadTokenKind> kind = symbol_token(c)) {
            tokens.push_back({*kind, 0});
            ++at;
            continue;
        }
        const Decoded decoded = decode_utf8(text, at);
        if (!is_white_space(decoded.scalar)) {
            // A malformed byte is reported as a fixed replacement text rather than the raw byte. A
            // well-formed character is reported as its own bytes, and ASCII punctuation such as !
            // lands here too.
            std::string item = decoded.scalar == kReplacement && decoded.length == 1
                                   ? std::string("\xEF\xBF\xBD")
                                   : std::string(text.substr(at, decoded.length));
            return KeypadError::not_understood(std::move(item));
        }
        at += decoded.length;
    }
    if (tokens.empty()) {
        return KeypadError::empty();
    }
    return tokens;
}

}  // namespace quillmark::keypad
