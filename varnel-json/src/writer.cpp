/*
 * Builds JSON text in out_ from a stream of calls: begin and end of objects and arrays, key, and
 * scalar writes. has_entries_ is a stack with one flag per open container, telling whether a comma
 * must come before the next entry. after_key_ marks that the next value follows a key and needs no
 * separator of its own. The Pretty layout puts each entry on its own line, indented two spaces per
 * open level, and writes ": " after keys; otherwise nothing extra is written. Each begin must be
 * matched by its end, and inside an object key must come before each value.
 */
#include "varnel/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "varnel/json/float_text.hpp"

namespace varnel::json {

namespace {

// The bytes a string's text must escape: control characters, the quote and the backslash.
constexpr std::array<bool, 256> kEscaped = [] {
    // Bytes from 0x80 up stay false, so multi-byte UTF-8 sequences are copied unchanged.
    std::array<bool, 256> escaped{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        escaped[c] = true;
    }
    escaped['"'] = true;
    escaped['\\'] = true;
    return escaped;
}();

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // run is the start of the stretch not yet copied; each unescaped stretch is appended in one
    // call, not byte by byte.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kEscaped[c]) {
            continue;
        }
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\t':
                out.push_back('t');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\r':
                out.push_back('r');
                break;
            default:
                out.append("u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0x0f]);
        }
    }
    // Copies the tail after the last escape, or the whole text if nothing was escaped.
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

void Writer::new_line() {
    out_.push_back('\n');
    // The indentation is the current depth: one open container gives two spaces.
    out_.append(2 * has_entries_.size(), ' ');
}

void Writer::before_value() {
    // The key already wrote the comma and new line, so the value that follows it writes none.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A value outside any container needs no separator.
    if (has_entries_.empty()) {
        return;
    }
    if (has_entries_.back()) {
        out_.push_back(',');
    }
    has_entries_.back() = true;
    if (layout_ == Layout::Pretty) {
        new_line();
    }
}

void Writer::key(std::string_view name) {
    // Requires an open container; calling key with an empty stack is not valid.
    if (has_entries_.back()) {
        out_.push_back(',');
    }
    has_entries_.back() = true;
    if (layout_ == Layout::Pretty) {
        new_line();
    }
    append_quoted(out_, name);
    if (layout_ == Layout::Pretty) {
        out_.append(": ", 2);
    } else {
        out_.push_back(':');
    }
    after_key_ = true;
}

void Writer::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_entries_.push_back(false);
}

void Writer::close(char bracket) {
    const bool had_entries = has_entries_.back();
    has_entries_.pop_back();
    // An empty container closes right after its opening bracket, so Pretty still writes {} or [].
    // A non-empty one ends on a new line made after the pop, so the bracket is indented at the
    // parent's depth.
    if (had_entries && layout_ == Layout::Pretty) {
        new_line();
    }
    out_.push_back(bracket);
}

void Writer::begin_object() {
    open('{');
}

void Writer::end_object() {
    close('}');
}

void Writer::begin_array() {
    open('[');
}

void Writer::end_array() {
    close(']');
}

void Writer::null() {
    before_value();
    out_.append("null");
}

void Writer::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    char buffer[24];
    // 24 bytes hold the 20 digits of the largest 64-bit value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void Writer::f32(float value) {
    // NaN and the infinities have no JSON form, so they are written as null.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    before_value();
    out_.append(format_f32(value));
}

void Writer::string(std::string_view text) {
    before_value();
    append_quoted(out_, text);
}

}  // namespace varnel::json
