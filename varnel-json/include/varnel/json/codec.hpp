/*
 * Maps C++ types to their JSON form through Codec specialisations, each giving a static read that
 * fills an out value and reports success, and a static write. Unsigned integers, floats, booleans
 * and strings delegate to out-of-line readers and to Writer calls. Optionals and vectors wrap an
 * element codec, so nested types compose: for example,
 * Codec<std::vector<std::optional<std::uint8_t>>> reads through ListCodec, then OptionalCodec,
 * then UnsignedCodec. On failure, read returns false and the Reader holds the failure.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/json/reader.hpp"
#include "varnel/json/writer.hpp"

namespace varnel::json {

// Codec<T> gives the JSON form of T: static bool read(Reader&, T&) and
// static void write(Writer&, const T&). Records, enumerations and tagged unions get theirs from
// record.hpp, enumeration.hpp and tagged_union.hpp.
template <class T>
struct Codec;

// Shared by the integer codecs: an integer within 0..max, else the messages naming `expected`.
bool read_unsigned(Reader& reader, std::uint64_t max, std::string_view expected,
                   std::uint64_t& out);
bool read_f32(Reader& reader, float& out);
bool read_text(Reader& reader, std::string& out);
bool read_boolean(Reader& reader, bool& out);

template <class T>
struct UnsignedCodec {
    // Reads into a 64-bit value bounded by T's maximum, so the narrowing cast cannot drop bits.
    // For u8, 300 fails with a message naming "u8", and out stays untouched.
    static bool read(Reader& reader, T& out) {
        std::uint64_t value = 0;
        if (!read_unsigned(reader, std::numeric_limits<T>::max(), name(), value)) {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }
    static void write(Writer& writer, T value) { writer.unsigned_integer(value); }
    // Picks the type name from T's size in bytes, so any 8-byte unsigned type is reported as
    // "u64".
    static constexpr std::string_view name() {
        if constexpr (sizeof(T) == 1) {
            return "u8";
        } else if constexpr (sizeof(T) == 2) {
            return "u16";
        } else if constexpr (sizeof(T) == 4) {
            return "u32";
        } else {
            return "u64";
        }
    }
};

template <>
struct Codec<std::uint8_t> : UnsignedCodec<std::uint8_t> {};
template <>
struct Codec<std::uint16_t> : UnsignedCodec<std::uint16_t> {};
template <>
struct Codec<std::uint32_t> : UnsignedCodec<std::uint32_t> {};
template <>
struct Codec<std::uint64_t> : UnsignedCodec<std::uint64_t> {};

template <>
struct Codec<float> {
    static bool read(Reader& reader, float& out) { return read_f32(reader, out); }
    static void write(Writer& writer, float value) { writer.f32(value); }
};

template <>
struct Codec<bool> {
    static bool read(Reader& reader, bool& out) { return read_boolean(reader, out); }
    static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <>
struct Codec<std::string> {
    static bool read(Reader& reader, std::string& out) { return read_text(reader, out); }
    static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

// null for absent, else the value's own form; `Inner` is the value's codec.
template <class T, class Inner = Codec<T>>
struct OptionalCodec {
    static bool read(Reader& reader, std::optional<T>& out) {
        // Peeking first lets null mean absent before the inner codec sees the value. A peek that
        // already failed returns false without adding a second message.
        const Kind kind = reader.peek();
        if (kind == Kind::Failed) {
            return false;
        }
        if (kind == Kind::Null) {
            // The optional is emptied before read_null runs, so it ends empty even when consuming
            // the null fails.
            out.reset();
            return reader.read_null();
        }
        // The value is built apart and moved in only after the inner read succeeds, so a failed
        // read leaves `out` as it was.
        T value{};
        if (!Inner::read(reader, value)) {
            return false;
        }
        out = std::move(value);
        return true;
    }
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) {
            Inner::write(writer, *value);
        } else {
            writer.null();
        }
    }
};

template <class T>
struct Codec<std::optional<T>> : OptionalCodec<T> {};

// An array; `Inner` is the element's codec.
template <class T, class Inner = Codec<T>>
struct ListCodec {
    static bool read(Reader& reader, std::vector<T>& out) {
        const Kind kind = reader.peek();
        if (kind != Kind::Array) {
            // A non-array value fails with the message "a sequence", unless the peek itself
            // already failed.
            return kind == Kind::Failed ? false : reader.fail_unexpected("a sequence");
        }
        if (!reader.begin_array()) {
            return false;
        }
        // Old contents are cleared first. If an element fails partway, `out` keeps the elements
        // read before it.
        out.clear();
        for (;;) {
            // Each step either ends the array, reports a failure, or leaves the reader at the next
            // element for the inner codec.
            const Step step = reader.next_element();
            if (step == Step::End) {
                return true;
            }
            if (step == Step::Failed) {
                return false;
            }
            T element{};
            if (!Inner::read(reader, element)) {
                return false;
            }
            out.push_back(std::move(element));
        }
    }
    static void write(Writer& writer, const std::vector<T>& value) {
        // Writes an empty vector as an empty array.
        writer.begin_array();
        for (const T& element : value) {
            Inner::write(writer, element);
        }
        writer.end_array();
    }
};

template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};

}  // namespace varnel::json
