#pragma once

#include <optional>

#include "varnel/model/color.hpp"
#include "varnel/model/json/codec.hpp"

namespace varnel::model::json {

// A colour as "#rrggbb" text.
template <>
struct Codec<Color> {
    static bool read(Reader& reader, Color& out);
    static void write(Writer& writer, const Color& color);
};

// An effect's optional colour: "transparent" (any letter case) for none, never null.
struct OptionalColorCodec {
    static bool read(Reader& reader, std::optional<Color>& out);
    static void write(Writer& writer, const std::optional<Color>& color);
};

}  // namespace varnel::model::json
