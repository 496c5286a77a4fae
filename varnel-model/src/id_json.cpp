/*
 * Parses UUID text into an `Id` in four forms: 32 plain hex digits, 36 hyphenated, 38 braced, or
 * 45 with a "urn:uuid:" prefix. The text's length alone picks the form. If parsing fails,
 * `failure_reason` rescans the text to give the first problem it finds. `read_id` is the JSON
 * entry point and prefixes that reason to the reader's error.
 */
#include "varnel/model/id_json.hpp"

#include <array>

#include "varnel/json/hex_digit.hpp"

namespace varnel::model {
namespace {

using json::hex_value;

constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::array<std::size_t, 5> kGroupLengths{8, 4, 4, 4, 12};

bool parse_simple(std::string_view text, Id& out) {
    // This requires at least 32 characters, which the callers' length checks guarantee. Digits may
    // be in either case.
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

bool parse_hyphenated(std::string_view text, Id& out) {
    // The fixed hyphens are checked first, and then every hyphen is dropped. A stray extra hyphen
    // elsewhere leaves fewer than 32 digits and fails.
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    std::string digits;
    digits.reserve(32);
    for (const char c : text) {
        if (c != '-') {
            digits.push_back(c);
        }
    }
    return digits.size() == 32 && parse_simple(digits, out);
}

bool parse_forms(std::string_view text, Id& out) {
    switch (text.size()) {
        case 32:
            return parse_simple(text, out);
        case 36:
            return parse_hyphenated(text, out);
        case 38:
            // 38 = 36 + 2 braces, and the inner 36 must be hyphenated.
            return text.front() == '{' && text.back() == '}' &&
                   parse_hyphenated(text.substr(1, 36), out);
        case 45:
            // 45 = 9 prefix characters + 36.
            return text.starts_with(kUrnPrefix) && parse_hyphenated(text.substr(9), out);
        default:
            return false;
    }
}

// The bytes of the UTF-8 character starting at `at`.
std::string_view character_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    // The length comes from the lead byte, with ASCII and stray continuation bytes counting as 1.
    // `substr` clamps at the end, so a truncated sequence yields fewer bytes.
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return text.substr(at, length);
}

std::string invalid_length(std::size_t length) {
    return "invalid length: found " + std::to_string(length);
}

// The first reason, tested in a fixed order. A brace pair or the URN prefix is set aside,
// offsets still counting it.
std::string failure_reason(std::string_view text) {
    // Longer than 45 cannot be any accepted form, so only the length is reported.
    if (text.empty() || text.size() > 45) {
        return invalid_length(text.size());
    }
    std::string_view inner = text;
    std::size_t offset = 0;
    // Braces are stripped whatever the inner length. With `offset` 1, a bad 'g' at inner index 2
    // of "{12g…}" is reported at 3.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
        inner = text.substr(1, text.size() - 2);
        offset = 1;
    } else if (text.starts_with(kUrnPrefix)) {
        inner = text.substr(kUrnPrefix.size());
        offset = kUrnPrefix.size();
    }
    std::size_t hyphens = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '-') {
            ++hyphens;
        } else if (hex_value(inner[i]) < 0) {
            std::string reason = "invalid character: found `";
            reason.append(character_at(inner, i));
            reason.append("` at ").append(std::to_string(i + offset));
            return reason;
        }
    }
    // Having some hyphens but not 4, or 36 characters with none, is reported as hyphens + 1
    // groups; for example, 2 hyphens gives "found 3".
    if ((hyphens > 0 || inner.size() == 36) && hyphens != 4) {
        return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
    }
    if (hyphens == 4) {
        std::size_t start = 0;
        for (std::size_t group = 0; group < kGroupLengths.size(); ++group) {
            // The last group runs to the end of the text rather than to a hyphen.
            const std::size_t end =
                group + 1 < kGroupLengths.size() ? inner.find('-', start) : inner.size();
            const std::size_t length = end - start;
            if (length != kGroupLengths[group]) {
                return "invalid group length in group " + std::to_string(group) + ": expected " +
                       std::to_string(kGroupLengths[group]) + ", found " + std::to_string(length);
            }
            start = end + 1;
        }
    }
    // Anything that passed the checks above, such as 31 hex digits, is reported as a length
    // problem.
    return invalid_length(text.size());
}

}  // namespace

std::variant<Id, std::string> parse_uuid(std::string_view text) {
    Id id;
    if (parse_forms(text, id)) {
        return id;
    }
    return failure_reason(text);
}

bool read_id(json::Reader& reader, Id& out) {
    const json::Kind kind = reader.peek();
    if (kind != json::Kind::String) {
        // A reader already in the Failed state returns false without a new error.
        return kind == json::Kind::Failed ? false
                                          : reader.fail_unexpected("a formatted UUID string");
    }
    std::string_view text;
    if (!reader.read_string(text)) {
        return false;
    }
    auto parsed = parse_uuid(text);
    if (auto* reason = std::get_if<std::string>(&parsed)) {
        return reader.fail("UUID parsing failed: " + *reason);
    }
    out = std::get<Id>(parsed);
    return true;
}

}  // namespace varnel::model
