#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "varnel/json/error.hpp"
#include "varnel/json/number.hpp"
#include "varnel/json/value.hpp"

namespace varnel::json {

// What stands next in the input. Failed: a syntax error was found while looking (the error is
// set). End: the input ended. Invalid: a byte that cannot start a value.
enum class Kind : std::uint8_t {
    Null,
    Boolean,
    Number,
    String,
    Array,
    Object,
    End,
    Invalid,
    Failed
};

enum class Step : std::uint8_t { Item, End, Failed };

// Where the values come from, which decides the few places readers differ:
// Text: straight from JSON text (the rig file).
// Content: a tagged union's content, read whole first; errors stand at the union's end.
// Argument: a command argument, collected by the bridge; errors carry no position.
enum class Origin : std::uint8_t { Text, Content, Argument };

// One interface over both sources, so every record reader is written once. Each read returns
// false once an error is set; the first error ends the whole read.
class Reader {
  public:
    virtual ~Reader() = default;

    Origin origin() const { return origin_; }
    // How a null is described in messages ("null", or "unit value" for arguments).
    std::string_view null_text() const { return null_text_; }

    virtual Kind peek() = 0;
    virtual bool read_null() = 0;
    virtual bool read_boolean(bool& out) = 0;
    virtual bool read_number(Number& out) = 0;
    // The view stays valid until the next read.
    virtual bool read_string(std::string_view& out) = 0;
    virtual bool begin_object() = 0;
    // Item: `key` is set and its value must be read or skipped next.
    virtual Step next_key(std::string_view& key) = 0;
    virtual bool begin_array() = 0;
    virtual Step next_element() = 0;
    // Passes over one value, which must be well-formed.
    virtual bool skip_value() = 0;
    // Reads one whole value into `out`.
    virtual bool collect(Value& out) = 0;
    // After the last field of a record in the array form, when the array has not ended yet.
    virtual bool end_record_array(std::size_t fields) = 0;
    // The collected value that stands next, or nullptr when reading text.
    virtual const Value* current() const = 0;
    // Where an error about what was just read is reported, and where one about what stands
    // next is.
    virtual std::optional<TextPosition> position() const = 0;
    virtual std::optional<TextPosition> peek_position() const = 0;
    // A cheap mark of the place just read, turned into a position only when an error needs it.
    virtual std::size_t mark() const = 0;
    virtual std::optional<TextPosition> position_at(std::size_t mark) const = 0;

    // Text only: the rest of an enumeration written as a one-key object, "{" standing next.
    virtual bool read_enum_object(std::span<const std::string_view> names, std::size_t& index);

    // Set the error (the first one wins) and return false.
    bool fail(std::string message);
    bool fail_at_peek(std::string message);
    bool fail_invalid_type(std::string_view found, std::string_view expected);
    bool fail_invalid_value(std::string_view found, std::string_view expected);
    // The next value is of the wrong kind: read it far enough to describe it, then fail.
    bool fail_unexpected(std::string_view expected);
    bool fail_invalid_type_at_peek(std::string_view found, std::string_view expected);
    // Takes over the error of a reader of gathered content.
    bool adopt(const ReadError& error);

    bool failed() const { return failed_; }
    const ReadError& error() const { return error_; }

  protected:
    Reader(Origin origin, std::string_view null_text) : origin_(origin), null_text_(null_text) {}

  private:
    Origin origin_;
    std::string_view null_text_;
    bool failed_ = false;
    ReadError error_;
};

// What reading a number beyond the double range as a number fails with.
inline constexpr std::string_view out_of_range_text = "number out of range";

// Message pieces shared by the readers.
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);
std::string describe_value(const Value& value, std::string_view null_text);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string list_names(std::span<const std::string_view> names);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
// "struct Patch with 3 elements", "... with 1 element".
std::string with_elements(std::string_view expected, std::size_t count);

}  // namespace varnel::json
