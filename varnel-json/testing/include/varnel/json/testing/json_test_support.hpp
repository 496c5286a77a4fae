#pragma once

#include <string>
#include <string_view>

#include "varnel/json/json.hpp"

namespace json_test {

// The display text of a failed read, or "ok".
template <class T>
std::string read_error(std::string_view text) {
    const auto result = varnel::json::read_json<T>(text);
    return result ? std::string("ok") : result.message();
}

// The same for a command argument: keys sorted, no position.
template <class T>
std::string argument_error(std::string_view text) {
    const auto value = varnel::json::parse_argument(text);
    if (!value) {
        return "parse: " + value.message();
    }
    const auto result = varnel::json::read_argument<T>(*value);
    return result ? std::string("ok") : result.message();
}

}  // namespace json_test
