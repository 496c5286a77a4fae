#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "varnel/json/codec.hpp"

namespace varnel::json {

// Reads an enumeration name into its position in `names`, in the form the reader's origin
// accepts (a string, or a one-key object naming the value).
bool read_enumeration(Reader& reader, std::span<const std::string_view> names, std::size_t& index);

// The snake_case names of an enumeration whose values count from 0 in declaration order:
// struct Codec<ColorOrder> : EnumCodec<ColorOrder, kColorOrderNames> {};
template <class E, const auto& Names>
struct EnumCodec {
    static bool read(Reader& reader, E& out) {
        std::size_t index = 0;
        if (!read_enumeration(reader, std::span<const std::string_view>(Names), index)) {
            return false;
        }
        out = static_cast<E>(index);
        return true;
    }
    static void write(Writer& writer, E value) {
        writer.string(Names[static_cast<std::size_t>(value)]);
    }
};

}  // namespace varnel::json
