/*
 * Formats an `Id`'s bytes as lowercase hexadecimal with hyphens, and `format_id` copies that
 * fixed-size text into a `std::string`.
 */
#include "varnel/model/id.hpp"

namespace varnel::model {

IdText id_text(const Id& id) {
    static constexpr char kHex[] = "0123456789abcdef";
    IdText text{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < id.bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, so 16 bytes give groups of 8-4-4-4-12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text[at++] = '-';
        }
        text[at++] = kHex[id.bytes[i] >> 4];
        text[at++] = kHex[id.bytes[i] & 0x0f];
    }
    return text;
}

std::string format_id(const Id& id) {
    const IdText text = id_text(id);
    return std::string(text.data(), text.size());
}

}  // namespace varnel::model
