/*
 * Reads and writes a std::variant-based type as a JSON object or array whose tag key names the
 * alternative. Reading takes two passes: read_union_head finds the tag and gathers the rest of the
 * value whole, then a ValueReader over that content runs the chosen alternative's record read, and
 * any error it sets is handed back to the outer reader. Writing finds the alternative by its
 * variant index and emits the tag first, then that alternative's fields. Each VariantSpec pairs a
 * tag with an index and two function pointers, and UnionSpec keeps the tags again in a parallel
 * array for the head reader.
 */
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "varnel/json/record.hpp"
#include "varnel/json/value_reader.hpp"

namespace varnel::json {

// A tagged union is a std::variant of its variants (or a type derived from one); each variant
// with fields is a record whose Codec is a RecordCodec, expectation "struct variant U::V".
template <class... Ts>
constexpr std::variant<Ts...>& as_variant(std::variant<Ts...>& value) {
    return value;
}
// The const overload lets write_union reach the variant inside a const U.
template <class... Ts>
constexpr const std::variant<Ts...>& as_variant(const std::variant<Ts...>& value) {
    return value;
}

namespace detail {
template <class Alt, class V>
struct IndexIn;
template <class Alt, class... Ts>
struct IndexIn<Alt, std::variant<Ts...>> {
    // Position of the first Ts exactly equal to Alt, or sizeof...(Ts) when none is; e.g. B in
    // variant<A, B, C> gives 1, D gives 3, which the static_assert in variant rejects.
    static constexpr std::size_t value = [] {
        constexpr bool matches[] = {std::is_same_v<Alt, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
            if (matches[i]) {
                return i;
            }
        }
        return sizeof...(Ts);
    }();
};
// Going through as_variant lets a U derived from a std::variant resolve to its variant base.
template <class U, class Alt>
inline constexpr std::size_t index_in =
    IndexIn<Alt, std::remove_cvref_t<decltype(as_variant(std::declval<U&>()))>>::value;
}  // namespace detail

template <class U>
struct VariantSpec {
    std::string_view tag;
    std::size_t index;  // the alternative's index in the std::variant
    bool (*read)(Reader&, U&);
    void (*write_fields)(Writer&, const U&);
};

// variant<FixtureBody, PixelsBody>("pixels"): a variant with fields.
template <class U, class Alt>
constexpr VariantSpec<U> variant(std::string_view tag) {
    static_assert(
        detail::index_in<U, Alt> <
            std::variant_size_v<std::remove_cvref_t<decltype(as_variant(std::declval<U&>()))>>,
        "not an alternative of the union");
    return VariantSpec<U>{tag, detail::index_in<U, Alt>,
                          +[](Reader& reader, U& out) {
                              // Started from defaults because read_record keeps the initial value
                              // of absent optional keys; out is assigned only after a successful
                              // read, so a failed read leaves it unchanged.
                              Alt value{};
                              if (!read_record(reader, Codec<Alt>::spec, value)) {
                                  return false;
                              }
                              out = std::move(value);
                              return true;
                          },
                          +[](Writer& writer, const U& value) {
                              // write_union calls this only when the stored index equals this
                              // spec's index, so the held alternative is Alt.
                              write_record_fields(writer, Codec<Alt>::spec,
                                                  std::get<Alt>(as_variant(value)));
                          }};
}

// unit_variant<Source, SourceOff>("off"): a variant without fields; other keys are passed over.
template <class U, class Alt>
constexpr VariantSpec<U> unit_variant(std::string_view tag) {
    return VariantSpec<U>{tag, detail::index_in<U, Alt>,
                          +[](Reader& reader, U& out) {
                              // With no fields, every key of an object form is passed over as
                              // unknown, and an array form goes straight to end_record_array(0).
                              static constexpr RecordSpec<Alt, 0> kNoFields{"", {}};
                              Alt value{};
                              if (!read_record(reader, kNoFields, value)) {
                                  return false;
                              }
                              out = std::move(value);
                              return true;
                          },
                          +[](Writer&, const U&) {}};
}

template <class U, std::size_t K>
struct UnionSpec {
    std::string_view name;     // "FixtureBody"
    std::string_view tag_key;  // "type", or "shape" for PixelShape
    std::array<VariantSpec<U>, K> variants;
    // Same order as variants, so the position read_union_head returns in head.variant indexes both
    // arrays.
    std::array<std::string_view, K> tags;
};

template <class U, class... Variants>
constexpr UnionSpec<U, sizeof...(Variants)> tagged_union(std::string_view name,
                                                         std::string_view tag_key,
                                                         Variants... variants) {
    return UnionSpec<U, sizeof...(Variants)>{
        name, tag_key, {variants...}, {std::string_view(variants.tag)...}};
}

namespace detail {
struct UnionHead {
    std::size_t variant = 0;
    // Everything but the tag, gathered whole before it is interpreted.
    Value content;
    std::size_t end = 0;  // mark of the closing brace or bracket
};
// Reads the tag (anywhere in the object, or first in the array) and gathers the rest whole.
bool read_union_head(Reader& reader, std::string_view name, std::string_view tag_key,
                     std::span<const std::string_view> tags, UnionHead& head);
}  // namespace detail

template <class U, std::size_t K>
bool read_union(Reader& reader, const UnionSpec<U, K>& spec, U& out) {
    detail::UnionHead head;
    if (!detail::read_union_head(reader, spec.name, spec.tag_key,
                                 std::span<const std::string_view>(spec.tags), head)) {
        return false;
    }
    // Anchored to the outer reader at head.end, so every content error reports the union's closing
    // bracket; the null text is passed on so messages describe null the same way.
    ValueReader content(head.content, Origin::Content, &reader, head.end, reader.null_text());
    if (!spec.variants[head.variant].read(content, out)) {
        // The content reader holds its own error; adopt copies it into the outer reader and
        // returns false.
        return reader.adopt(content.error());
    }
    return true;
}

template <class U, std::size_t K>
void write_union(Writer& writer, const UnionSpec<U, K>& spec, const U& value) {
    const std::size_t index = as_variant(value).index();
    for (const VariantSpec<U>& variant : spec.variants) {
        if (variant.index == index) {
            // The tag key is written before any field of the alternative.
            writer.begin_object();
            writer.key(spec.tag_key);
            writer.string(variant.tag);
            variant.write_fields(writer, value);
            writer.end_object();
            return;
        }
    }
}

// struct Codec<FixtureBody> : UnionCodec<FixtureBody, kFixtureBodySpec> {};
template <class U, const auto& Spec>
struct UnionCodec {
    static bool read(Reader& reader, U& out) { return read_union(reader, Spec, out); }
    static void write(Writer& writer, const U& value) { write_union(writer, Spec, value); }
};

}  // namespace varnel::json
