/*
 * Reads the primitive kinds records are built from (bounded unsigned integers, f32, strings,
 * booleans) and builds the duplicate, missing and short-array messages the record reader fails
 * with. Each reader peeks first: a Failed peek returns false without a new error, a wrong kind
 * goes to fail_unexpected with the expectation text, and only a matching kind is read. Numbers
 * arrive as a Number and are judged by their kind.
 */
#include <variant>

#include "quillmark/base/cut_text.hpp"
#include "varnel/json/codec.hpp"
#include "varnel/json/float_text.hpp"
#include "varnel/json/record.hpp"

namespace varnel::json {

bool read_unsigned(Reader& reader, std::uint64_t max, std::string_view expected,
                   std::uint64_t& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::Number) {
        return kind == Kind::Failed ? false : reader.fail_unexpected(expected);
    }
    Number number;
    if (!reader.read_number(number)) {
        return false;
    }
    // With max 255: 300, -1 and a 30-digit integer fail as invalid values, while 1.5 or 2.0 (read
    // as Float) fail as the wrong type.
    switch (number.kind) {
        case Number::Kind::Unsigned:
            if (number.unsigned_value > max) {
                return reader.fail_invalid_value(describe_number(number), expected);
            }
            out = number.unsigned_value;
            return true;
        case Number::Kind::Negative:
        case Number::Kind::BigInteger:
            return reader.fail_invalid_value(describe_number(number), expected);
        case Number::Kind::OutOfRange:
            return reader.fail(std::string(out_of_range_text));
        case Number::Kind::Float:
            break;
    }
    return reader.fail_invalid_type(describe_number(number), expected);
}

bool read_f32(Reader& reader, float& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::Number) {
        return kind == Kind::Failed ? false : reader.fail_unexpected("f32");
    }
    Number number;
    if (!reader.read_number(number)) {
        return false;
    }
    // Every kind but OutOfRange is accepted; integers too wide for a float are rounded, e.g.
    // 16777217 reads as 16777216, and a Float beyond the float range becomes an infinity.
    switch (number.kind) {
        case Number::Kind::Unsigned:
            out = static_cast<float>(number.unsigned_value);
            return true;
        case Number::Kind::Negative:
            out = static_cast<float>(number.negative_value);
            return true;
        case Number::Kind::Float:
        case Number::Kind::BigInteger:
            out = narrow_to_f32(number.float_value);
            return true;
        case Number::Kind::OutOfRange:
            return reader.fail(std::string(out_of_range_text));
    }
    return false;
}

bool read_text(Reader& reader, std::string& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::String) {
        return kind == Kind::Failed ? false : reader.fail_unexpected("a string");
    }
    std::string_view text;
    if (!reader.read_string(text)) {
        return false;
    }
    // Copied now because the view is only valid until the next read.
    out.assign(text);
    return true;
}

bool read_boolean(Reader& reader, bool& out) {
    const Kind kind = reader.peek();
    if (kind != Kind::Boolean) {
        return kind == Kind::Failed ? false : reader.fail_unexpected("a boolean");
    }
    return reader.read_boolean(out);
}

namespace detail {

bool fail_duplicate(Reader& reader, std::string_view key) {
    std::string message = "duplicate field `";
    // The duplicate key comes from the input, so it goes through cut_text; the missing name below
    // comes from the spec and is appended as it is.
    message.append(quillmark::base::cut_text(key)).push_back('`');
    return reader.fail(std::move(message));
}

bool fail_missing(Reader& reader, std::string_view key) {
    std::string message = "missing field `";
    message.append(key).push_back('`');
    return reader.fail(std::move(message));
}

bool fail_short_array(Reader& reader, std::size_t index, std::string_view expected,
                      std::size_t fields) {
    // index counts the elements present, e.g. [1] for a three-field struct Patch whose second
    // field is required gives "invalid length 1, expected struct Patch with 3 elements".
    return reader.fail("invalid length " + std::to_string(index) + ", expected " +
                       with_elements(expected, fields));
}

}  // namespace detail
}  // namespace varnel::json
