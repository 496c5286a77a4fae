/*
 * Reads a unit-only enumeration and gives back the index of the matching name in `names`.
 * read_enumeration picks a path by the reader's origin. Raw text goes through
 * read_text_enumeration, which accepts a string or hands an object to the reader's
 * read_enum_object. Any other origin inspects the already gathered Value from reader.current() and
 * then skips past it. Both paths look names up with find_name, and every failure is recorded on
 * the reader and reported as false.
 */
#include "varnel/json/enumeration.hpp"

namespace varnel::json {
namespace {

// Linear search in which the earliest matching name wins; on a miss `index` is left untouched and
// the message lists every accepted name.
bool find_name(Reader& reader, std::span<const std::string_view> names, std::string_view name,
               std::size_t& index) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return true;
        }
    }
    return reader.fail(unknown_variant(name, names));
}

// A number beyond the double range is refused the way every reader of a number refuses it.
bool fail_collected_type(Reader& reader, const Value& value, std::string_view expected) {
    if (value.kind == Value::Kind::Number && value.number.kind == Number::Kind::OutOfRange) {
        return reader.fail(std::string(out_of_range_text));
    }
    return reader.fail_invalid_type(describe_value(value, reader.null_text()), expected);
}

bool read_text_enumeration(Reader& reader, std::span<const std::string_view> names,
                           std::size_t& index) {
    switch (reader.peek()) {
        case Kind::String: {
            std::string_view name;
            return reader.read_string(name) && find_name(reader, names, name, index);
        }
        case Kind::Object:
            return reader.read_enum_object(names, index);
        // peek has already recorded the error, so nothing more is reported here.
        case Kind::Failed:
            return false;
        case Kind::End:
            return reader.fail_at_peek("EOF while parsing a value");
        default:
            return reader.fail_at_peek("expected value");
    }
}

// Gathered content and arguments: a name, or a one-key object whose value is null (or, in
// gathered content, an empty object).
bool read_collected_enumeration(Reader& reader, std::span<const std::string_view> names,
                                std::size_t& index) {
    const Value* value = reader.current();
    if (value == nullptr) {
        return reader.fail("expected value");
    }
    if (value->kind == Value::Kind::String) {
        // current() only looks at the value, so skip_value is what moves the reader past it; the
        // name is checked first, so an unknown name fails before any move.
        return find_name(reader, names, value->text, index) && reader.skip_value();
    }
    if (value->kind != Value::Kind::Object) {
        return fail_collected_type(reader, *value, "string or map");
    }
    // Both {} and {"A": null, "B": null} fail here, before any name is looked up.
    if (value->members.size() != 1) {
        return reader.fail_invalid_value("map", "map with a single key");
    }
    const Member& only = value->members.front();
    if (!find_name(reader, names, only.key, index)) {
        return false;
    }
    // For example, {"Red": null} is accepted from any collected origin, while {"Red": {}} is
    // accepted only when the origin is Content; {"Red": 1} fails as an invalid type against
    // "unit".
    const bool unit = only.value.kind == Value::Kind::Null ||
                      (reader.origin() == Origin::Content &&
                       only.value.kind == Value::Kind::Object && only.value.members.empty());
    if (!unit) {
        return fail_collected_type(reader, only.value, "unit");
    }
    return reader.skip_value();
}

}  // namespace

bool read_enumeration(Reader& reader, std::span<const std::string_view> names, std::size_t& index) {
    if (reader.origin() == Origin::Text) {
        return read_text_enumeration(reader, names, index);
    }
    return read_collected_enumeration(reader, names, index);
}

}  // namespace varnel::json
