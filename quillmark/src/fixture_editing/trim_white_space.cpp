/*
 * Trims Unicode white space from both ends of UTF-8 text and returns a view into the input. A
 * small decoder reads one code point at a time. The leading pass walks forward. The trailing pass
 * steps back over continuation bytes to find where each code point starts. A broken encoding stops
 * trimming at that point instead of failing.
 */
#include <cstdint>

#include "quillmark/fixture_editing.hpp"

namespace quillmark {
namespace {

// Matches the code points of the Unicode White_Space property, from ASCII tab through carriage
// return up to the ideographic space.
bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// The code point whose encoding starts at `at` and its length; 0 length for a broken one.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t n = 0;
    std::uint32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // Reads the lead-byte pattern (110, 1110 or 11110) to get the sequence length and keeps the
    // payload bits. A stray continuation byte, or a lead byte above 0xF7, counts as broken.
    if ((lead & 0xe0) == 0xc0) {
        n = 2;
        c = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        n = 3;
        c = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        n = 4;
        c = lead & 0x07;
    } else {
        length = 0;
        return 0;
    }
    // A sequence cut short by the end of the text is broken.
    if (at + n > text.size()) {
        length = 0;
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80) {
            length = 0;
            return 0;
        }
        // Each continuation byte adds six bits. For example, C2 A0 gives 0x02, then (0x02 << 6) |
        // 0x20 = 0xA0.
        c = (c << 6) | (next & 0x3f);
    }
    length = n;
    return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        const std::uint32_t c = decode(text, begin, length);
        if (length == 0 || !is_white_space(c)) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Backs up over at most three continuation bytes and never past begin, which gives the
        // longest possible sequence.
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) {
            --start;
        }
        std::size_t length = 0;
        const std::uint32_t c = decode(text, start, length);
        // The decoded length must end exactly at end; otherwise these bytes are not one code point
        // ending here, and trimming stops.
        if (length != end - start || !is_white_space(c)) {
            break;
        }
        end = start;
    }
    // Text made only of white space gives an empty view.
    return text.substr(begin, end - begin);
}

}  // namespace quillmark
