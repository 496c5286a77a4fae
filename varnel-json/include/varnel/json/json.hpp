#pragma once

#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"
#include "varnel/json/codec.hpp"
#include "varnel/json/enumeration.hpp"
#include "varnel/json/record.hpp"
#include "varnel/json/tagged_union.hpp"
#include "varnel/json/text_reader.hpp"
#include "varnel/json/value_reader.hpp"
#include "varnel/json/writer.hpp"

// Giving a type its JSON form (see varnel/model/fixture_json.hpp):
//   record:      inline constexpr auto kPatchSpec = record<Patch>("struct Patch",
//                    with_default<&Patch::controller>("controller"),
//                    required<&Patch::universe>("universe"), ...);
//                template <> struct Codec<Patch> : RecordCodec<Patch, kPatchSpec> {};
//   enumeration: template <> struct Codec<Wiring> : EnumCodec<Wiring, kWiringNames> {};
//   union:       inline constexpr auto kShapeSpec = tagged_union<PixelShape>("PixelShape",
//                    "shape", variant<PixelShape, StripShape>("strip"), ...);
//                template <> struct Codec<PixelShape> : UnionCodec<PixelShape, kShapeSpec> {};
// A field with its own text form names a codec: required<&Media::data, Base64Codec>("data").
// Define the codecs of inner types before the records that hold them.

namespace varnel::json {

// Reads a whole JSON text as a T; the error text carries " at line L column C".
template <class T, class C = Codec<T>>
quillmark::base::Result<T> read_json(std::string_view text) {
    TextReader reader(text);
    T value{};
    if (!C::read(reader, value) || !reader.finish()) {
        return quillmark::base::make_error(reader.error().display());
    }
    return value;
}

// Reads a T from a command argument already collected by the bridge (see parse_argument):
// keys visited in ascending byte order, null described as "unit value", no position.
template <class T, class C = Codec<T>>
quillmark::base::Result<T> read_argument(const Value& value) {
    ValueReader reader(value, Origin::Argument, nullptr, 0, "unit value");
    T out{};
    if (!C::read(reader, out)) {
        return quillmark::base::make_error(reader.error().display());
    }
    return out;
}

template <class T, class C = Codec<T>>
void write_json(Writer& writer, const T& value) {
    C::write(writer, value);
}

template <class T, class C = Codec<T>>
std::string write_json_pretty(const T& value) {
    Writer writer(Layout::Pretty);
    C::write(writer, value);
    return writer.take();
}

template <class T, class C = Codec<T>>
std::string write_json_compact(const T& value) {
    Writer writer(Layout::Compact);
    C::write(writer, value);
    return writer.take();
}

}  // namespace varnel::json
