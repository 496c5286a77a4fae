#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "varnel/json/codec.hpp"
#include "varnel/model/id.hpp"

namespace varnel::model {

// Reads the simple (32 digits), hyphenated (36), braced (38) and URN (45) forms, digits in
// either case. On failure: the reason that follows "UUID parsing failed: ".
std::variant<Id, std::string> parse_uuid(std::string_view text);

bool read_id(json::Reader& reader, Id& out);

}  // namespace varnel::model

namespace varnel::json {

template <>
struct Codec<model::Id> {
    static bool read(Reader& reader, model::Id& out) { return model::read_id(reader, out); }
    static void write(Writer& writer, const model::Id& value) {
        const model::IdText text = model::id_text(value);
        writer.string(std::string_view(text.data(), text.size()));
    }
};

}  // namespace varnel::json
