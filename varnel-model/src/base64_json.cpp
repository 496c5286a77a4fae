/*
 * Converts media bytes to and from base64 text with the standard alphabet and '=' padding, and
 * wraps that as Base64Codec so a byte vector is stored as one JSON string. Encoding turns each
 * three bytes into four characters and pads the tail; decoding gathers six bits per character and
 * emits a byte whenever eight are held.
 */
#include "varnel/model/base64_json.hpp"

namespace varnel::model {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kInvalid = "media data isn't valid base64";

// Gives the value 0 to 63 of a base64 character, or -1 for any other character, which
// decode_media_base64 turns into an error.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string encode_media_base64(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // With one byte left, 'M' (77) gives group >> 18 = 19 ('T') and (group >> 12) & 63 = 16
        // ('Q'), so the output ends "TQ==".
        const std::uint32_t group = bytes[i] << 16;
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

quillmark::base::Result<std::vector<std::uint8_t>> decode_media_base64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        // Line breaks, spaces and '=' are passed over wherever they appear.
        if (c == '\n' || c == '\r' || c == ' ' || c == '=') {
            continue;
        }
        const int value = sextet(c);
        if (value < 0) {
            return quillmark::base::make_error(std::string(kInvalid));
        }
        // Older bits shift out of the 32-bit word, but only the low count + 8 bits are ever read.
        // For "TQ": 19, then 19 << 6 | 16 = 1232 with count 12, so count drops to 4 and 1232 >> 4
        // = 77 is pushed; the last four bits never make a byte.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

bool Base64Codec::read(json::Reader& reader, std::vector<std::uint8_t>& out) {
    std::string text;
    if (!json::read_text(reader, text)) {
        return false;
    }
    auto bytes = decode_media_base64(text);
    if (!bytes) {
        return reader.fail(bytes.message());
    }
    // On error, out is left as it was.
    out = std::move(*bytes);
    return true;
}

void Base64Codec::write(json::Writer& writer, const std::vector<std::uint8_t>& bytes) {
    writer.string(encode_media_base64(bytes));
}

}  // namespace varnel::model
