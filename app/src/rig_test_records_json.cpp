/*
 * Reads and writes the test-state records used in command arguments and in the view. Check is read
 * as a fixed record and Source as an adjacently tagged value. read_source accepts either an object
 * with a "type" tag and an optional "chase", or an array of tag then content. Both forms meet in
 * read_content, which decides what content each tag allows. write_source always emits the object
 * form.
 */
#include "quillmark/app/rig_test_records_json.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "varnel/json/enumeration.hpp"
#include "varnel/json/record.hpp"
#include "varnel/json/value_reader.hpp"

namespace varnel::json {

namespace {
constexpr std::array<std::string_view, 2> kCheckModeNames = {"pixel", "channel"};
constexpr std::array<std::string_view, 5> kCheckColorNames = {"all", "red", "green", "blue",
                                                              "white"};
}  // namespace

template <>
struct Codec<quillmark::CheckMode> : EnumCodec<quillmark::CheckMode, kCheckModeNames> {};
template <>
struct Codec<quillmark::CheckColor> : EnumCodec<quillmark::CheckColor, kCheckColorNames> {};

}  // namespace varnel::json

namespace quillmark::app {

namespace json = varnel::json;

namespace {

constexpr std::string_view null_text = "unit value";
constexpr std::string_view source_expected = "adjacently tagged enum Source";
// Each tag's index is Source's variant index: write_source indexes this list by source.index(),
// and read_content treats 0 as off, 1 as chase and 2 as check.
constexpr std::array<std::string_view, 3> kSourceTags = {"off", "chase", "check"};
// Indexed by ChaseKind's value both when reading (the index is cast to ChaseKind) and when
// writing.
constexpr std::array<std::string_view, 3> kChaseNames = {"white", "rgbw", "rainbow"};
// Used only in the unit-variant type error for off and check; the chase slot is never read because
// tag 1 returns earlier.
constexpr std::array<std::string_view, 3> kUnitVariantNames = {"Off", "", "Check"};

// The pixel index is a machine word, and the reader names it so.
struct PixelIndexCodec : json::UnsignedCodec<std::uint64_t> {
    // Accepts the full 64-bit range; "usize" is the type name quoted in its error text.
    static bool read(json::Reader& reader, std::uint64_t& out) {
        return json::read_unsigned(reader, std::numeric_limits<std::uint64_t>::max(), "usize", out);
    }
};

constexpr auto kCheckSpec = json::record<Check>(
    "struct Check", json::required<&Check::mode>("mode"), json::required<&Check::color>("color"),
    json::required<&Check::level>("level"), json::required<&Check::pixel, PixelIndexCodec>("pixel"),
    json::required<&Check::universe>("universe"), json::required<&Check::address>("address"));

// An out-of-range number gets the reader's own range text instead of a type mismatch.
base::Error invalid_type(const json::Value& found, std::string_view expected) {
    if (found.kind == json::Value::Kind::Number &&
        found.number.kind == json::Number::Kind::OutOfRange) {
        return base::make_error(std::string(json::out_of_range_text));
    }
    return base::make_error("invalid type: " + json::describe_value(found, null_text) +
                            ", expected " + std::string(expected));
}

base::Error invalid_length(std::size_t length, std::string_view expected) {
    return base::make_error("invalid length " + std::to_string(length) + ", expected " +
                            std::string(expected));
}

base::Error missing(std::string_view key) {
    return base::make_error("missing field `" + std::string(key) + "`");
}

// Linear search; when a key appears twice, the first one wins.
const json::Value* member(const json::Value& object, std::string_view key) {
    for (const json::Member& m : object.members) {
        if (m.key == key) {
            return &m.value;
        }
    }
    return nullptr;
}

// A name, or a one-key object naming it with a null value.
base::Result<std::size_t> read_name(const json::Value& value,
                                    std::span<const std::string_view> names) {
    // The position of the matched name in `names` is the result.
    json::ValueReader reader(value, json::Origin::Argument, nullptr, 0, null_text);
    std::size_t index = 0;
    if (!json::read_enumeration(reader, names, index)) {
        return base::make_error(reader.error().display());
    }
    return index;
}

// What follows the tag: the chase kind, or nothing (absent or null) for off and check.
base::Result<Source> read_content(std::size_t tag, const json::Value* content) {
    // Chase is the only variant carrying content, so its content is required.
    if (tag == 1) {
        if (content == nullptr) {
            return missing("chase");
        }
        auto kind = read_name(*content, kChaseNames);
        if (!kind) {
            return kind.error();
        }
        return Source{SourceChase{static_cast<ChaseKind>(*kind)}};
    }
    // For off and check, absent or null content is accepted; anything else is a type error naming
    // the variant.
    if (content != nullptr && content->kind != json::Value::Kind::Null) {
        return invalid_type(*content,
                            "unit variant Source::" + std::string(kUnitVariantNames[tag]));
    }
    if (tag == 0) {
        return Source{SourceOff{}};
    }
    return Source{SourceCheck{}};
}

base::Result<Source> read_source_object(const json::Value& value) {
    // For example {"type":"chase","chase":"rgbw"} gives SourceChase with the rgbw kind, and
    // {"type":"off"} gives SourceOff; other keys are ignored.
    const json::Value* tag_value = member(value, "type");
    if (tag_value == nullptr) {
        return missing("type");
    }
    auto tag = read_name(*tag_value, kSourceTags);
    if (!tag) {
        return tag.error();
    }
    return read_content(*tag, member(value, "chase"));
}

// Array form: ["chase","rainbow"] is a chase and ["off",null] is off, while ["off"] alone is a
// length error because the content slot must be present.
base::Result<Source> read_source_array(const json::Value& value) {
    if (value.items.empty()) {
        return invalid_length(0, source_expected);
    }
    const json::Value& first = value.items.front();
    if (first.kind != json::Value::Kind::String) {
        return invalid_type(first, "variant identifier");
    }
    std::size_t tag = kSourceTags.size();
    for (std::size_t i = 0; i < kSourceTags.size(); ++i) {
        if (kSourceTags[i] == first.text) {
            tag = i;
        }
    }
    if (tag == kSourceTags.size()) {
        return base::make_error(json::unknown_variant(first.text, kSourceTags));
    }
    if (value.items.size() == 1) {
        return invalid_length(1, source_expected);
    }
    auto source = read_content(tag, &value.items[1]);
    // Extra elements are reported only once the content has read; a bad content's own error comes
    // first.
    if (source && value.items.size() > 2) {
        return invalid_length(value.items.size(), "fewer elements in array");
    }
    return source;
}

}  // namespace

base::Result<Source> read_source(const json::Value& value) {
    switch (value.kind) {
        case json::Value::Kind::Object:
            return read_source_object(value);
        case json::Value::Kind::Array:
            return read_source_array(value);
        default:
            // Strings, numbers and null are rejected, so a bare "off" is not a Source here.
            return invalid_type(value, source_expected);
    }
}

base::Result<Check> read_check(const json::Value& value) {
    json::ValueReader reader(value, json::Origin::Argument, nullptr, 0, null_text);
    Check check;
    if (!json::read_record(reader, kCheckSpec, check)) {
        return base::make_error(reader.error().display());
    }
    return check;
}

void write_source(json::Writer& writer, const Source& source) {
    writer.begin_object();
    writer.key("type");
    // The tag written is the variant index, so the object form read_source accepts is the one
    // written here.
    writer.string(kSourceTags[source.index()]);
    // Only a chase carries a second key; off and check write the type alone.
    if (const auto* chase = std::get_if<SourceChase>(&source)) {
        writer.key("chase");
        writer.string(kChaseNames[static_cast<std::size_t>(chase->chase)]);
    }
    writer.end_object();
}

void write_check(json::Writer& writer, const Check& check) {
    json::write_record(writer, kCheckSpec, check);
}

}  // namespace quillmark::app
