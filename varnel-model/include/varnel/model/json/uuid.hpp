#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "varnel/model/id.hpp"

namespace varnel::model::json {

// Reads the simple (32 digits), hyphenated (36), braced (38) and URN (45) forms, digits in
// either case. On failure: the reason that follows "UUID parsing failed: ".
std::variant<Id, std::string> parse_uuid(std::string_view text);

}  // namespace varnel::model::json
