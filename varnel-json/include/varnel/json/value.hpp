#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/result.hpp"
#include "varnel/json/number.hpp"

namespace varnel::json {

struct Member;

// A JSON value read whole before it is interpreted: a tagged union's gathered content, or a
// command argument. Object members keep the order they were read in.
struct Value {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    json::Number number;
    std::string text;
    std::vector<Value> items;
    std::vector<Member> members;
};

struct Member {
    std::string key;
    Value value;
};

// The value under `key` in an object (its last occurrence), or nullptr when the key is absent or
// `object` is not an object.
const Value* find_member(const Value& object, std::string_view key);

// Reads one whole JSON text, keys in document order, repeated keys kept.
quillmark::base::Result<Value> parse_value(std::string_view text);

// Reads one whole JSON text the way command arguments arrive: every object's keys in ascending
// byte order, a repeated key keeping its last value.
quillmark::base::Result<Value> parse_argument(std::string_view text);

}  // namespace varnel::json
