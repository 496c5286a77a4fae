/*
 * Holds the Reader behavior shared by every input origin: keeping the first error, and wording the
 * messages. Each fail helper returns false, so callers can write `return reader.fail(...)`. Only
 * the first failure is kept, along with the position given by position() or peek_position().
 * fail_unexpected consumes an unwanted scalar so the message can quote it, but for arrays and
 * objects it reports at peek without reading. The free describe_ and list helpers build the quoted
 * fragments those messages use, passing user text through cut_text.
 */
#include "varnel/json/reader.hpp"

#include <utility>

#include "quillmark/base/cut_text.hpp"
#include "varnel/json/float_text.hpp"

namespace varnel::json {

std::string ReadError::display() const {
    if (!position) {
        return message;
    }
    return message + " at line " + std::to_string(position->line) + " column " +
           std::to_string(position->column);
}

// This base version always fails; TextReader supplies its own for raw text.
bool Reader::read_enum_object(std::span<const std::string_view>, std::size_t&) {
    return fail("expected value");
}

bool Reader::fail(std::string message) {
    // Later failures are ignored, so the earliest message and its position survive however many
    // callers fail on the way out.
    if (!failed_) {
        failed_ = true;
        error_ = ReadError{std::move(message), position()};
    }
    return false;
}

// Same as fail, but it reports peek_position, the byte standing next, rather than the current
// position.
bool Reader::fail_at_peek(std::string message) {
    if (!failed_) {
        failed_ = true;
        error_ = ReadError{std::move(message), peek_position()};
    }
    return false;
}

bool Reader::fail_invalid_type(std::string_view found, std::string_view expected) {
    std::string message = "invalid type: ";
    message.append(found).append(", expected ").append(expected);
    return fail(std::move(message));
}

bool Reader::fail_invalid_value(std::string_view found, std::string_view expected) {
    std::string message = "invalid value: ";
    message.append(found).append(", expected ").append(expected);
    return fail(std::move(message));
}

bool Reader::fail_unexpected(std::string_view expected) {
    switch (peek()) {
        case Kind::Failed:
            return false;
        case Kind::End:
            return fail_at_peek("EOF while parsing a value");
        case Kind::Invalid:
            return fail_at_peek("expected value");
        case Kind::Null:
            // Null is described with the origin's null text; TextReader gives "null".
            return read_null() && fail_invalid_type(null_text_, expected);
        case Kind::Boolean: {
            bool value = false;
            return read_boolean(value) &&
                   fail_invalid_type(value ? "boolean `true`" : "boolean `false`", expected);
        }
        case Kind::Number: {
            Number number;
            return read_number(number) && fail_invalid_type(describe_number(number), expected);
        }
        case Kind::String: {
            std::string_view text;
            return read_string(text) && fail_invalid_type(describe_string(text), expected);
        }
        case Kind::Array:
            // Containers are not read, so the reported position stays at the opening bracket.
            return fail_invalid_type_at_peek("sequence", expected);
        case Kind::Object:
            return fail_invalid_type_at_peek("map", expected);
    }
    // Reached only for a Kind outside the cases above, and then nothing is recorded.
    return false;
}

bool Reader::fail_invalid_type_at_peek(std::string_view found, std::string_view expected) {
    std::string message = "invalid type: ";
    message.append(found).append(", expected ").append(expected);
    return fail_at_peek(std::move(message));
}

// Copies an error produced elsewhere, with the same first-error-wins rule as fail.
bool Reader::adopt(const ReadError& error) {
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
    return false;
}

std::string describe_number(const Number& number) {
    switch (number.kind) {
        case Number::Kind::Unsigned:
            return "integer `" + std::to_string(number.unsigned_value) + "`";
        case Number::Kind::Negative:
            return "integer `" + std::to_string(number.negative_value) + "`";
        case Number::Kind::BigInteger:
            // Integers past 64 bits keep their digits as text, so they are quoted from those
            // digits.
            return "integer `" + quillmark::base::cut_text(number.digits) + "`";
        case Number::Kind::OutOfRange:
            return std::string(out_of_range_text);
        case Number::Kind::Float:
            break;
    }
    return "floating point `" + format_found_double(number.float_value) + "`";
}

std::string describe_string(std::string_view text) {
    // A quote or backslash in the text gets a backslash, so a"b is shown as string "a\"b".
    std::string out = "string \"";
    for (const char c : quillmark::base::cut_text(text)) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string describe_value(const Value& value, std::string_view null_text) {
    switch (value.kind) {
        case Value::Kind::Null:
            return std::string(null_text);
        case Value::Kind::Boolean:
            return value.boolean ? "boolean `true`" : "boolean `false`";
        case Value::Kind::Number:
            return describe_number(value.number);
        case Value::Kind::String:
            return describe_string(value.text);
        case Value::Kind::Array:
            return "sequence";
        case Value::Kind::Object:
            return "map";
    }
    return {};
}

std::string list_names(std::span<const std::string_view> names) {
    std::string out;
    const auto quoted = [&out](std::string_view name) {
        out.push_back('`');
        out.append(name);
        out.push_back('`');
    };
    // One name gives `a`, two give `a` or `b`, and three or more give one of `a`, `b`, `c`; an
    // empty list gives an empty string.
    if (names.size() == 1) {
        quoted(names[0]);
    } else if (names.size() == 2) {
        quoted(names[0]);
        out.append(" or ");
        quoted(names[1]);
    } else if (names.size() > 2) {
        out.append("one of ");
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) {
                out.append(", ");
            }
            quoted(names[i]);
        }
    }
    return out;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    std::string out = "unknown variant `";
    out.append(quillmark::base::cut_text(name)).append("`, expected ").append(list_names(names));
    return out;
}

std::string with_elements(std::string_view expected, std::size_t count) {
    std::string out(expected);
    out.append(" with ").append(std::to_string(count));
    // "tuple" with count 1 gives "tuple with 1 element"; any other count, zero included, uses
    // "elements".
    out.append(count == 1 ? " element" : " elements");
    return out;
}

}  // namespace varnel::json
