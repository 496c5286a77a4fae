/*
 * Implements the Reader for raw JSON text by moving a cursor `cur_` over the bytes from `begin_`
 * to `end_`. peek skips white space, consumes a pending `:` after an object key, and classifies
 * the next value from its first byte without consuming it; each read_ method peeks and then
 * consumes one value. Containers are read through begin_object or begin_array, followed by
 * next_key or next_element until End. `fresh_` marks the first entry, and `depth_left_` is spent
 * on each opening bracket and given back on each close. Strings come back as views into the input,
 * or into `scratch_` when they hold escapes, so such a view can change when another escaped string
 * is scanned.
 */
#include "varnel/json/text_reader.hpp"

#include "varnel/json/hex_digit.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace varnel::json {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Encodes a code point as 1 to 4 UTF-8 bytes; for example U+00E9 gives 0xC3 0xA9. read_escape
// passes values up to U+10FFFF.
void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A byte that ends the plain run of a string: quote, backslash, control or non-ASCII.
constexpr auto kStops = [] {
    // Built at compile time, so the string scan costs one table lookup per byte.
    std::array<bool, 256> stops{};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        stops[i] = i < 0x20 || i >= 0x80 || i == '"' || i == '\\';
    }
    return stops;
}();

}  // namespace

TextReader::TextReader(std::string_view text)
    : Reader(Origin::Text, "null"),
      begin_(text.data()),
      cur_(text.data()),
      end_(text.data() + text.size()) {}

TextPosition TextReader::position_of(std::size_t index) const {
    // Lines count from 1 and columns count bytes since the last newline. The scan starts from the
    // beginning of the input on every call, so its cost grows with the offset.
    TextPosition at{1, 0};
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (begin_[i] == '\n') {
            ++at.line;
            line_start = i + 1;
        }
    }
    at.column = index - line_start;
    return at;
}

std::optional<TextPosition> TextReader::position() const {
    return position_of(static_cast<std::size_t>(cur_ - begin_));
}

std::optional<TextPosition> TextReader::peek_position() const {
    const std::size_t index = static_cast<std::size_t>(cur_ - begin_);
    const std::size_t size = static_cast<std::size_t>(end_ - begin_);
    // Reports one byte further, capped at the input size, so an error about the byte standing next
    // gives that byte's column counted from one.
    return position_of(index < size ? index + 1 : size);
}

void TextReader::skip_white_space() {
    while (cur_ != end_ && (*cur_ == ' ' || *cur_ == '\n' || *cur_ == '\t' || *cur_ == '\r')) {
        ++cur_;
    }
}

bool TextReader::finish() {
    if (failed()) {
        return false;
    }
    skip_white_space();
    // Runs after the top-level value: anything but white space left over fails at the first such
    // byte.
    return cur_ == end_ || fail_at_peek("trailing characters");
}

Kind TextReader::peek() {
    if (failed()) {
        return Kind::Failed;
    }
    skip_white_space();
    // next_key leaves the colon unread and sets expect_colon_, so the separator is checked here on
    // the way to the member's value. For example, {"a" 1} fails with expected `:`.
    if (expect_colon_) {
        if (cur_ == end_) {
            fail_at_peek("EOF while parsing an object");
            return Kind::Failed;
        }
        if (*cur_ != ':') {
            fail_at_peek("expected `:`");
            return Kind::Failed;
        }
        ++cur_;
        expect_colon_ = false;
        skip_white_space();
    }
    if (cur_ == end_) {
        return Kind::End;
    }
    switch (*cur_) {
        case 'n':
            return Kind::Null;
        case 't':
        case 'f':
            return Kind::Boolean;
        case '"':
            return Kind::String;
        case '[':
            return Kind::Array;
        case '{':
            return Kind::Object;
        // A '-' or a digit starts a number. '+', '.' and letters other than n, t and f are
        // Invalid, and so is a valid-looking byte such as 'n' in "nope" until read_literal checks
        // the rest.
        case '-':
            return Kind::Number;
        default:
            return is_digit(*cur_) ? Kind::Number : Kind::Invalid;
    }
}

// peek has already checked the first byte, so it is skipped and the remaining letters must follow
// exactly. For example, "nul" at the end of the input fails with EOF, and "nulL" fails with
// expected ident.
bool TextReader::read_literal(std::string_view rest) {
    ++cur_;
    for (const char expected : rest) {
        if (cur_ == end_) {
            return fail("EOF while parsing a value");
        }
        if (*cur_++ != expected) {
            return fail("expected ident");
        }
    }
    return true;
}

bool TextReader::read_null() {
    if (peek() != Kind::Null) {
        return fail_unexpected("null");
    }
    return read_literal("ull");
}

bool TextReader::read_boolean(bool& out) {
    if (peek() != Kind::Boolean) {
        return fail_unexpected("a boolean");
    }
    out = *cur_ == 't';
    return read_literal(out ? "rue" : "alse");
}

bool TextReader::read_number(Number& out) {
    if (peek() != Kind::Number) {
        return fail_unexpected("a number");
    }
    if (!scan_number(&out)) {
        return false;
    }
    // Infinite results are scanned as OutOfRange and turned into an error here, whereas collect
    // keeps them as values.
    return out.kind != Number::Kind::OutOfRange || fail(std::string(out_of_range_text));
}

// Reads a number by the JSON grammar; `out` null only checks it.
bool TextReader::scan_number(Number* out) {
    const char* start = cur_;
    const bool negative = *cur_ == '-';
    if (negative) {
        ++cur_;
    }
    if (cur_ == end_) {
        return fail("EOF while parsing a value");
    }
    // Covers "-" followed by a non-digit such as "-a"; the cursor moves past that byte so the
    // error points at it.
    if (!is_digit(*cur_)) {
        ++cur_;
        return fail("invalid number");
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // JSON forbids leading zeros: "0" and "0.5" pass, while "01" fails at the second digit.
    if (*cur_ == '0') {
        ++cur_;
        if (cur_ != end_ && is_digit(*cur_)) {
            return fail_at_peek("invalid number");
        }
    } else {
        while (cur_ != end_ && is_digit(*cur_)) {
            const auto digit = static_cast<std::uint64_t>(*cur_ - '0');
            // The check comes before multiplying, so magnitude never wraps. For example,
            // 18446744073709551615 fits, but 18446744073709551616 sets overflow; its remaining
            // digits are still consumed and the number goes down the float path.
            if (magnitude > (UINT64_MAX - digit) / 10) {
                overflow = true;
            } else {
                magnitude = magnitude * 10 + digit;
            }
            ++cur_;
        }
    }
    bool is_float = false;
    if (cur_ != end_ && *cur_ == '.') {
        is_float = true;
        ++cur_;
        if (cur_ == end_) {
            return fail_at_peek("EOF while parsing a value");
        }
        // A point must be followed by a digit, so "1." and "1.e5" fail.
        if (!is_digit(*cur_)) {
            return fail_at_peek("invalid number");
        }
        while (cur_ != end_ && is_digit(*cur_)) {
            ++cur_;
        }
    }
    if (cur_ != end_ && (*cur_ == 'e' || *cur_ == 'E')) {
        is_float = true;
        ++cur_;
        // The exponent sign is optional but its digits are not, so "1e" and "1e+" fail.
        if (cur_ != end_ && (*cur_ == '+' || *cur_ == '-')) {
            ++cur_;
        }
        if (cur_ == end_) {
            return fail("EOF while parsing a value");
        }
        if (!is_digit(*cur_)) {
            ++cur_;
            return fail("invalid number");
        }
        while (cur_ != end_ && is_digit(*cur_)) {
            ++cur_;
        }
    }
    // With no target only the syntax is checked; skip_value relies on this.
    if (out == nullptr) {
        return true;
    }
    // "-0" reads as the float -0.0, so that a float field keeps its sign.
    if (!is_float && !overflow && !(negative && magnitude == 0)) {
        if (!negative) {
            out->kind = Number::Kind::Unsigned;
            out->unsigned_value = magnitude;
            return true;
        }
        // The negative range reaches one further than the positive: 9223372036854775808 with a
        // minus becomes INT64_MIN, which negating an int64 cannot produce, hence the special case.
        // Larger negatives fall through to the float path.
        if (magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            out->kind = Number::Kind::Negative;
            out->negative_value = magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1
                                      ? INT64_MIN
                                      : -static_cast<std::int64_t>(magnitude);
            return true;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(start, cur_, value);
    if (error == std::errc::result_out_of_range || end != cur_) {
        // Tell overflow from underflow; the latter reads as zero.
        const std::string copy(start, cur_);
        // On result_out_of_range from_chars leaves value unchanged, so strtod supplies it: plus or
        // minus HUGE_VAL on overflow, and a tiny or zero value on underflow.
        value = std::strtod(copy.c_str(), nullptr);
    }
    // 1e400 becomes infinity and is marked OutOfRange, while 1e-400 comes out near zero and stays
    // an ordinary number.
    if (std::isinf(value)) {
        out->float_value = value;
        out->kind = Number::Kind::OutOfRange;
        return true;
    }
    out->float_value = value;
    // "-0" is the float -0.0. Integers past 64 bits, such as 18446744073709551616, keep their
    // digits as BigInteger, and float_value holds the nearest double.
    if (is_float || (negative && magnitude == 0 && !overflow)) {
        out->kind = Number::Kind::Float;
    } else {
        out->kind = Number::Kind::BigInteger;
        out->digits.assign(start, cur_);
    }
    return true;
}

// Validates one multi-byte UTF-8 sequence at cur_ and steps over it. The lead byte narrows the
// second byte's range to refuse overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF
// (F4). Leads 80 to C1 and F5 to FF are refused outright.
bool TextReader::check_utf8() {
    const auto* p = reinterpret_cast<const unsigned char*>(cur_);
    const auto available = static_cast<std::size_t>(end_ - cur_);
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++cur_;
        return fail("invalid unicode code point");
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut off by the end of input reports EOF rather than a bad code point.
        if (i >= available) {
            cur_ = end_;
            return fail("EOF while parsing a string");
        }
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (p[i] < lo || p[i] > hi) {
            // The cursor moves past the offending byte, so the reported column points at it.
            cur_ += static_cast<std::ptrdiff_t>(i + 1);
            return fail("invalid unicode code point");
        }
    }
    cur_ += static_cast<std::ptrdiff_t>(length);
    return true;
}

bool TextReader::read_hex4(unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (cur_ == end_) {
            return fail("EOF while parsing a string");
        }
        // A negative value from hex_value marks a byte that is not a hex digit.
        const int digit = hex_value(*cur_++);
        if (digit < 0) {
            return fail("invalid escape");
        }
        // For example, "00e9" gives 0xE9.
        out = out * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

bool TextReader::read_escape() {
    if (cur_ == end_) {
        return fail("EOF while parsing a string");
    }
    const char c = *cur_++;
    switch (c) {
        case '"':
        case '\\':
        case '/':
            scratch_.push_back(c);
            return true;
        case 'b':
            scratch_.push_back('\b');
            return true;
        case 'f':
            scratch_.push_back('\f');
            return true;
        case 'n':
            scratch_.push_back('\n');
            return true;
        case 'r':
            scratch_.push_back('\r');
            return true;
        case 't':
            scratch_.push_back('\t');
            return true;
        case 'u':
            break;
        default:
            return fail("invalid escape");
    }
    unsigned code = 0;
    if (!read_hex4(code)) {
        return false;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) {
        return fail("lone leading surrogate in hex escape");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
        for (const char expected : {'\\', 'u'}) {
            if (cur_ == end_) {
                return fail("EOF while parsing a string");
            }
            if (*cur_++ != expected) {
                return fail("unexpected end of hex escape");
            }
        }
        unsigned low = 0;
        if (!read_hex4(low)) {
            return false;
        }
        if (low < 0xDC00 || low > 0xDFFF) {
            return fail("lone leading surrogate in hex escape");
        }
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(scratch_, code);
    return true;
}

// Starts at the opening quote and skips runs of plain bytes by table. While no escape has appeared
// the result is a view into the input. After the first escape, scratch_ gets each plain run before
// its escape and the final run at the closing quote.
bool TextReader::scan_string(std::string_view& out) {
    ++cur_;  // the opening quote
    const char* run = cur_;
    bool escaped = false;
    for (;;) {
        while (cur_ != end_ && !kStops[static_cast<unsigned char>(*cur_)]) {
            ++cur_;
        }
        if (cur_ == end_) {
            return fail("EOF while parsing a string");
        }
        const auto c = static_cast<unsigned char>(*cur_);
        if (c == '"') {
            if (escaped) {
                scratch_.append(run, cur_);
                out = scratch_;
            } else {
                out = std::string_view(run, static_cast<std::size_t>(cur_ - run));
            }
            ++cur_;
            return true;
        }
        if (c == '\\') {
            if (!escaped) {
                // scratch_ is cleared only at a string's first escape, so a string without escapes
                // leaves it alone and an earlier view into it stays intact.
                scratch_.clear();
                escaped = true;
            }
            scratch_.append(run, cur_);
            ++cur_;
            if (!read_escape()) {
                return false;
            }
            run = cur_;
        } else if (c < 0x20) {
            ++cur_;
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        } else if (!check_utf8()) {
            return false;
        }
    }
}

bool TextReader::read_string(std::string_view& out) {
    if (peek() != Kind::String) {
        return fail_unexpected("a string");
    }
    return scan_string(out);
}

// Steps over the opening bracket, counting it against the nesting limit.
bool TextReader::descend() {
    // depth_left_ is decremented before the check, so starting from N the Nth unclosed bracket
    // fails and N-1 levels can nest. next_entry, end_record_array and read_enum_object give the
    // count back when they consume the close.
    if (--depth_left_ == 0) {
        return fail_at_peek("recursion limit exceeded");
    }
    ++cur_;
    return true;
}

bool TextReader::enter() {
    if (!descend()) {
        return false;
    }
    // Tells next_entry that no comma is due before the first entry.
    fresh_ = true;
    return true;
}

bool TextReader::begin_object() {
    if (peek() != Kind::Object) {
        return fail_unexpected("a map");
    }
    return enter();
}

bool TextReader::begin_array() {
    if (peek() != Kind::Array) {
        return fail_unexpected("a sequence");
    }
    return enter();
}

// What the next key and the next element share: the close bracket ends the container, and
// after the first entry a comma must come before the next one.
Step TextReader::next_entry(char close, const char* eof_message, const char* comma_message) {
    if (failed()) {
        return Step::Failed;
    }
    skip_white_space();
    // fresh_ is cleared on every call, so only the first call after enter skips the comma check.
    const bool first = fresh_;
    fresh_ = false;
    if (cur_ == end_) {
        fail_at_peek(eof_message);
        return Step::Failed;
    }
    if (*cur_ == close) {
        ++cur_;
        // Closing the container gives back the nesting budget that descend took.
        ++depth_left_;
        return Step::End;
    }
    if (!first) {
        if (*cur_ != ',') {
            fail_at_peek(comma_message);
            return Step::Failed;
        }
        ++cur_;
        skip_white_space();
        if (cur_ == end_) {
            fail_at_peek("EOF while parsing a value");
            return Step::Failed;
        }
        // "[1,]" and {"a":1,} fail here as a trailing comma.
        if (*cur_ == close) {
            fail_at_peek("trailing comma");
            return Step::Failed;
        }
    }
    return Step::Item;
}

Step TextReader::next_key(std::string_view& key) {
    const Step step = next_entry('}', "EOF while parsing an object", "expected `,` or `}`");
    if (step != Step::Item) {
        return step;
    }
    // Object keys must be strings, so {1:2} fails here.
    if (*cur_ != '"') {
        fail_at_peek("key must be a string");
        return Step::Failed;
    }
    if (!scan_string(key)) {
        return Step::Failed;
    }
    // The colon is checked by the next peek, when the member's value is read.
    expect_colon_ = true;
    return Step::Item;
}

Step TextReader::next_element() {
    return next_entry(']', "EOF while parsing a list", "expected `,` or `]`");
}

// Expects the array to close right away; the count argument is not used by this reader. A ']'
// closes the array. A ',' followed by ']' is a trailing comma, and anything else, including a
// further element, is trailing characters.
bool TextReader::end_record_array(std::size_t) {
    skip_white_space();
    if (cur_ == end_) {
        return fail_at_peek("EOF while parsing a list");
    }
    if (*cur_ == ']') {
        ++cur_;
        ++depth_left_;
        fresh_ = false;
        return true;
    }
    if (*cur_ == ',') {
        ++cur_;
        skip_white_space();
        if (cur_ != end_ && *cur_ == ']') {
            return fail_at_peek("trailing comma");
        }
    }
    return fail_at_peek("trailing characters");
}

// Where peek found no value to read: the input ended, a byte cannot start one, or it failed.
bool TextReader::fail_no_value() {
    if (failed()) {
        return false;
    }
    // Tells the input ending apart from a byte that cannot start a value, for the message.
    if (cur_ == end_) {
        return fail_at_peek("EOF while parsing a value");
    }
    return fail_at_peek("expected value");
}

// Reads each element with on_element, "[" standing next.
template <class F>
bool TextReader::walk_array(F&& on_element) {
    // Failed from next_element ends the walk with false, and End ends it with true.
    if (!enter()) {
        return false;
    }
    for (;;) {
        const Step step = next_element();
        if (step != Step::Item) {
            return step == Step::End;
        }
        if (!on_element()) {
            return false;
        }
    }
}

// Reads each member's value with on_member(key), "{" standing next.
template <class F>
bool TextReader::walk_object(F&& on_member) {
    if (!enter()) {
        return false;
    }
    for (;;) {
        std::string_view key;
        const Step step = next_key(key);
        if (step != Step::Item) {
            return step == Step::End;
        }
        if (!on_member(key)) {
            return false;
        }
    }
}

bool TextReader::skip_value() {
    switch (peek()) {
        case Kind::Null:
            return read_literal("ull");
        case Kind::Boolean:
            // peek does not consume, so *cur_ still stands on the first letter.
            return read_literal(*cur_ == 't' ? "rue" : "alse");
        case Kind::Number:
            return scan_number(nullptr);
        case Kind::String: {
            std::string_view ignored;
            return scan_string(ignored);
        }
        case Kind::Array:
            // The recursion follows the input's nesting, and enter bounds its depth through
            // depth_left_.
            return walk_array([this] { return skip_value(); });
        case Kind::Object:
            return walk_object([this](std::string_view) { return skip_value(); });
        case Kind::End:
        case Kind::Invalid:
        case Kind::Failed:
            return fail_no_value();
    }
    return false;
}

bool TextReader::collect(Value& out) {
    switch (peek()) {
        case Kind::Null:
            out.kind = Value::Kind::Null;
            return read_literal("ull");
        case Kind::Boolean:
            out.kind = Value::Kind::Boolean;
            out.boolean = *cur_ == 't';
            return read_literal(out.boolean ? "rue" : "alse");
        case Kind::Number:
            out.kind = Value::Kind::Number;
            return scan_number(&out.number);
        case Kind::String: {
            out.kind = Value::Kind::String;
            std::string_view text;
            if (!scan_string(text)) {
                return false;
            }
            out.text.assign(text);
            return true;
        }
        case Kind::Array:
            out.kind = Value::Kind::Array;
            // Each element gets a new Value appended before it is filled, so order follows the
            // input; a failing element stays in the array partly filled.
            return walk_array([&] { return collect(out.items.emplace_back()); });
        case Kind::Object:
            out.kind = Value::Kind::Object;
            // Duplicate keys are kept as separate members in input order.
            return walk_object([&](std::string_view key) {
                return collect(out.members.emplace_back(Member{std::string(key), Value{}}).value);
            });
        case Kind::End:
        case Kind::Invalid:
        case Kind::Failed:
            return fail_no_value();
    }
    return false;
}

// Reads the object form {"Name": null} of a unit variant: one string key naming a variant, a null
// value, then the closing brace. It uses descend rather than enter and reads the single member by
// hand, so fresh_ is untouched, and depth_left_ is given back at the end.
bool TextReader::read_enum_object(std::span<const std::string_view> names, std::size_t& index) {
    if (peek() != Kind::Object) {
        return fail_unexpected("map");
    }
    if (!descend()) {
        return false;
    }
    skip_white_space();
    if (cur_ == end_) {
        return fail_at_peek("EOF while parsing a value");
    }
    // An empty object names no variant, so {} fails here.
    if (*cur_ == '}') {
        return fail_at_peek("expected value");
    }
    if (*cur_ != '"') {
        return fail_at_peek("expected `\"`");
    }
    std::string_view name;
    if (!scan_string(name)) {
        return false;
    }
    bool known = false;
    for (std::size_t i = 0; i < names.size() && !known; ++i) {
        if (names[i] == name) {
            index = i;
            known = true;
        }
    }
    if (!known) {
        return fail(unknown_variant(name, names));
    }
    // Makes the following peek consume the colon before looking at the value.
    expect_colon_ = true;
    const Kind kind = peek();
    if (kind == Kind::Failed) {
        return false;
    }
    if (kind != Kind::Null) {
        return fail_unexpected("unit");
    }
    if (!read_literal("ull")) {
        return false;
    }
    skip_white_space();
    if (cur_ == end_) {
        return fail_at_peek("EOF while parsing an object");
    }
    // A second member, as in {"A":null,"B":null}, fails here.
    if (*cur_ != '}') {
        return fail_at_peek("expected value");
    }
    ++cur_;
    ++depth_left_;
    return true;
}

}  // namespace varnel::json
