#pragma once

#include <optional>

#include "varnel/json/codec.hpp"
#include "varnel/model/color.hpp"
#include "varnel/model/id_json.hpp"

namespace varnel::json {

// A colour as "#rrggbb" text.
template <>
struct Codec<model::Color> {
    static bool read(Reader& reader, model::Color& out);
    static void write(Writer& writer, const model::Color& color);
};

// An effect's optional colour: "transparent" (any letter case) for none, never null.
struct OptionalColorCodec {
    static bool read(Reader& reader, std::optional<model::Color>& out);
    static void write(Writer& writer, const std::optional<model::Color>& color);
};

}  // namespace varnel::json
