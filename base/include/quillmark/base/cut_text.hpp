#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark::base {

// How much of what was found an error text quotes.
inline constexpr std::size_t max_quoted_characters = 64;

// `text` as it is when it has at most `max_quoted_characters` characters, else its first ones
// followed by "…". Characters are counted as UTF-8 code points and never split; a stray
// continuation byte counts with the character before it.
std::string cut_text(std::string_view text);

}  // namespace quillmark::base
