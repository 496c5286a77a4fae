#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "varnel/json/codec.hpp"

namespace varnel::json {

// One key of a record: its name, whether its absence fails the read, and how its value is read
// into and written from the record. A key that may be absent keeps the value the record had
// before the read (its default member initialiser).
template <class T>
struct Field {
    std::string_view name;
    bool required;
    bool (*read)(Reader&, T&);
    void (*write)(Writer&, const T&);
};

namespace detail {
template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Record = C;
    using Type = V;
};
template <auto Member>
using RecordOf = typename MemberOf<decltype(Member)>::Record;
template <auto Member>
using TypeOf = typename MemberOf<decltype(Member)>::Type;

template <auto Member, class C>
constexpr Field<RecordOf<Member>> member_field(std::string_view name, bool required) {
    using R = RecordOf<Member>;
    return Field<R>{name, required,
                    +[](Reader& reader, R& record) { return C::read(reader, record.*Member); },
                    +[](Writer& writer, const R& record) { C::write(writer, record.*Member); }};
}
}  // namespace detail

// required<&Patch::universe>("universe"): absent fails with "missing field".
template <auto Member, class C = Codec<detail::TypeOf<Member>>>
constexpr Field<detail::RecordOf<Member>> required(std::string_view name) {
    return detail::member_field<Member, C>(name, true);
}

// with_default<&Patch::controller>("controller"): absent keeps the member's initial value.
template <auto Member, class C = Codec<detail::TypeOf<Member>>>
constexpr Field<detail::RecordOf<Member>> with_default(std::string_view name) {
    return detail::member_field<Member, C>(name, false);
}

// The keys of a record in declaration order, and its expectation text ("struct Patch" or
// "struct variant FixtureBody::Pixels").
template <class T, std::size_t N>
struct RecordSpec {
    std::string_view expected;
    std::array<Field<T>, N> fields;
};

template <class T, class... Fields>
constexpr RecordSpec<T, sizeof...(Fields)> record(std::string_view expected, Fields... fields) {
    static_assert(sizeof...(Fields) <= 64, "a record holds at most 64 keys");
    return RecordSpec<T, sizeof...(Fields)>{expected, {fields...}};
}

namespace detail {
bool fail_duplicate(Reader& reader, std::string_view key);
bool fail_missing(Reader& reader, std::string_view key);
bool fail_short_array(Reader& reader, std::size_t index, std::string_view expected,
                      std::size_t fields);

template <class T, std::size_t N>
int find_field(const RecordSpec<T, N>& spec, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (spec.fields[i].name == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <class T, std::size_t N>
bool read_record_object(Reader& reader, const RecordSpec<T, N>& spec, T& out) {
    if (!reader.begin_object()) {
        return false;
    }
    std::uint64_t seen = 0;
    for (;;) {
        std::string_view key;
        const Step step = reader.next_key(key);
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::End) {
            break;
        }
        const int index = find_field(spec, key);
        if (index < 0) {
            if (!reader.skip_value()) {
                return false;
            }
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << index;
        if ((seen & bit) != 0) {
            return fail_duplicate(reader, key);
        }
        seen |= bit;
        if (!spec.fields[static_cast<std::size_t>(index)].read(reader, out)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (spec.fields[i].required && (seen & (std::uint64_t{1} << i)) == 0) {
            return fail_missing(reader, spec.fields[i].name);
        }
    }
    return true;
}

template <class T, std::size_t N>
bool read_record_array(Reader& reader, const RecordSpec<T, N>& spec, T& out) {
    if (!reader.begin_array()) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        const Step step = reader.next_element();
        if (step == Step::Failed) {
            return false;
        }
        if (step == Step::End) {
            for (std::size_t j = i; j < N; ++j) {
                if (spec.fields[j].required) {
                    return fail_short_array(reader, j, spec.expected, N);
                }
            }
            return true;
        }
        if (!spec.fields[i].read(reader, out)) {
            return false;
        }
    }
    return reader.end_record_array(N);
}
}  // namespace detail

// A record from an object (keys in any order) or from an array of its fields in declaration
// order. Start `out` from its defaults.
template <class T, std::size_t N>
bool read_record(Reader& reader, const RecordSpec<T, N>& spec, T& out) {
    switch (reader.peek()) {
        case Kind::Object:
            return detail::read_record_object(reader, spec, out);
        case Kind::Array:
            return detail::read_record_array(reader, spec, out);
        case Kind::Failed:
            return false;
        default:
            return reader.fail_unexpected(spec.expected);
    }
}

// Every key in declaration order, without the braces (a tagged union writes its tag first).
template <class T, std::size_t N>
void write_record_fields(Writer& writer, const RecordSpec<T, N>& spec, const T& value) {
    for (const Field<T>& field : spec.fields) {
        writer.key(field.name);
        field.write(writer, value);
    }
}

template <class T, std::size_t N>
void write_record(Writer& writer, const RecordSpec<T, N>& spec, const T& value) {
    writer.begin_object();
    write_record_fields(writer, spec, value);
    writer.end_object();
}

// struct Codec<Patch> : RecordCodec<Patch, kPatchSpec> {};
template <class T, const auto& Spec>
struct RecordCodec {
    static constexpr const auto& spec = Spec;
    static bool read(Reader& reader, T& out) { return read_record(reader, Spec, out); }
    static void write(Writer& writer, const T& value) { write_record(writer, Spec, value); }
};

}  // namespace varnel::json
