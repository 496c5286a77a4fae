/*
 * Shortens text to at most max_quoted_characters UTF-8 characters and marks a cut with an
 * ellipsis.
 */
#include "quillmark/base/cut_text.hpp"

namespace quillmark::base {
namespace {

// Continuation bytes have the form 10xxxxxx; every other byte begins a character.
bool starts_character(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

std::string cut_text(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cut falls on the first lead byte past the limit, so no character is split.
        if (starts_character(text[i]) && ++characters > max_quoted_characters) {
            std::string cut(text.substr(0, i));
            cut.append("\xE2\x80\xA6");
            return cut;
        }
    }
    return std::string(text);
}

}  // namespace quillmark::base
